/*
 * Checks how the UTF-8 helpers repair, validate, count and percent-decode text. The repair cases
 * serve three helpers at once: a string is valid exactly when repair leaves it unchanged, and
 * repair must not alter its character count.
 */
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(Utf8Test, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case {
        std::string in, out;
    };
    // A sequence that starts well but is cut short, like F0 9F 98, gets one replacement. In F4 90
    // 80 80 the second byte can't follow F4, so each of the four bytes gets its own.
    const Case cases[] = {
        { "plain", "plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "a\xFF" "b", "a\xEF\xBF\xBD" "b" },
        { "\xC3", "\xEF\xBF\xBD" },                      // truncated
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },  // surrogate
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },      // overlong
        { "\xE2\x82" "A", "\xEF\xBF\xBD" "A" },             // one replacement per maximal subpart
        { "\xF0\x9F\x98", "\xEF\xBF\xBD" },
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },  // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_valid_utf8(c.in), c.out);
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
        EXPECT_EQ(count_chars(c.in), count_chars(c.out)) << "a replacement counts as one character";
    }
}

TEST(Utf8Test, CountsScalarValuesNotBytes)
{
    EXPECT_EQ(count_chars(""), 0u);
    EXPECT_EQ(count_chars("abc"), 3u);
    EXPECT_EQ(count_chars("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), 3u);  // é, 中, an emoji
    EXPECT_EQ(count_chars(std::string(4096, 'a') + "\xC3\xA9"), 4097u);
}

TEST(Utf8Test, PercentDecoding)
{
    EXPECT_EQ(percent_decode_lossy("a%20b%2Fc"), "a b/c");
    // An incomplete escape is kept as written rather than dropped or refused.
    EXPECT_EQ(percent_decode_lossy("100%"), "100%");
    EXPECT_EQ(percent_decode_lossy("%4"), "%4");
    EXPECT_EQ(percent_decode_lossy("%e2%82%ac"), "\xE2\x82\xAC");
}

} // namespace

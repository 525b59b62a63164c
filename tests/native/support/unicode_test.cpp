/*
 * Checks the Unicode helpers against fixed strings: lower casing, character classes, trimming,
 * decomposition and conversion to scalar values. Their treatment of invalid bytes differs and is
 * tested too: to_lower turns one into U+FFFD, while trim_white_space returns it unchanged.
 */
#include "support/unicode.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(UnicodeTest, FullLowerCasing)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Sigma depends on its place: only at the end of a word, after another letter, does it become
    // U+03C2. At the start of a word or alone it becomes U+03C3.
    const Case cases[] = {
        { "Project", "project" },
        { "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2" },          // ΟΔΟΣ: final sigma
        { "\u03A3\u039F\u03A6\u039F\u03A3 \u03A3", "\u03C3\u03BF\u03C6\u03BF\u03C2 \u03C3" },  // lone Σ stays σ
        { "\u0130stanbul", "i\u0307stanbul" },                                 // İ maps to two characters
        { "\u00C0\u00C9\u00D8", "\u00E0\u00E9\u00F8" },
        { "\u1E9E", "\u00DF" },                                                 // capital sharp s
        { "caf\xFF", "caf\uFFFD" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

TEST(UnicodeTest, CharacterClasses)
{
    for (char32_t c : { U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
             U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000' })
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    // Zero-width characters and U+180E may look blank but do not have the White_Space property.
    for (char32_t c : { U'a', U'\u200B', U'\u180E', U'\uFEFF', U'_' })
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);

    // Numbers other than plain digits count too, such as the Roman numeral U+216B and the fraction
    // U+00BD, whereas the combining accent U+0301 below does not.
    for (char32_t c : { U'a', U'Z', U'7', U'\u00E9', U'\u4E2D', U'\u0663', U'\u216B', U'\u00BD', U'\u02B0' })
        EXPECT_TRUE(is_alphanumeric(c)) << static_cast<unsigned>(c);
    for (char32_t c : { U'-', U'_', U' ', U'#', U'\u0301', U'\u2014' })
        EXPECT_FALSE(is_alphanumeric(c)) << static_cast<unsigned>(c);
}

TEST(UnicodeTest, TrimsUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(trim_white_space("\u3000 a\u00A0b\u2029\n"), "a\u00A0b");
    EXPECT_EQ(trim_white_space(" \t\u0085 "), "");
    EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");  // zero-width space is not white space
    EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");
}

TEST(UnicodeTest, CompatibilityDecomposition)
{
    EXPECT_EQ(nfkd("\u00E9t\u00E9"), "e\u0301te\u0301");
    EXPECT_EQ(nfkd("\u00C5ngstr\u00F6m"), "A\u030Angstro\u0308m");
    EXPECT_EQ(nfkd("\uFB01le \u2460 \uFF21"), "file 1 A");  // ligature, circled digit, full-width letter
}

TEST(UnicodeTest, ScalarValuesAgreeWithLossyDecoding)
{
    // Both decoders must replace the same byte runs. The second text gives U+FFFD, A and U+FFFD,
    // so three scalar values.
    for (std::string text : { "a\xC3\xA9\xF0\x9F\x98\x80", "\xE2\x82" "A\xFF", "\xED\xA0\x80" }) {
        auto scalars = to_utf32(text);
        EXPECT_EQ(scalars.size(), count_chars(text));
        EXPECT_EQ(to_utf8(scalars), make_valid_utf8(text));
    }
}

} // namespace

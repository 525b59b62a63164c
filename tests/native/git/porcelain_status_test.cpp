/*
 * Checks two steps separately: cutting a status line to its two-byte code, and turning such a code
 * into staged, modified, untracked and conflicted flags.
 */
#include "history/git/porcelain_status.h"

#include <gtest/gtest.h>

namespace brin::history {
namespace {

TEST(PorcelainStatusCode, TakesTheFirstTwoBytesOrNothing)
{
    EXPECT_EQ(porcelain_status_code("MM notes.md\n"), "MM");
    EXPECT_EQ(porcelain_status_code(" M"), " M");
    EXPECT_EQ(porcelain_status_code("M"), std::nullopt);
    EXPECT_EQ(porcelain_status_code(""), std::nullopt);
    // The cut counts bytes, not characters: it takes 0xFF and the space, and the byte that is not
    // valid UTF-8 comes back as U+FFFD.
    EXPECT_EQ(porcelain_status_code("\xff M"), "\xEF\xBF\xBD ");
}

TEST(ClassifyPorcelainStatus, ReadsEachPlaceAndTheUnmergedPairs)
{
    struct Case {
        std::optional<std::string> code;
        PorcelainStatus expected;
    };
    const Case cases[] = {
        { std::nullopt, {} },
        { "??", { .untracked = true } },
        { "MM", { .staged = true, .modified = true } },
        { " M", { .modified = true } },
        { "A ", { .staged = true } },
        { " D", { .modified = true } },
        { "R ", { .staged = true } },
        { "UU", { .staged = true, .modified = true, .conflicted = true } },
        { "AA", { .staged = true, .modified = true, .conflicted = true } },
        { "DU", { .staged = true, .modified = true, .conflicted = true } },
        { "AM", { .staged = true, .modified = true } },
        { "!!", { .staged = true, .modified = true } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_porcelain_status(c.code), c.expected) << c.code.value_or("(none)");
}

} // namespace
} // namespace brin::history

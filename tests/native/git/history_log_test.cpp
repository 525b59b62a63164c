/*
 * Checks the pure text side of the history: how a requested limit is bounded and how log output
 * becomes commits. The parser tests build their input with record(), which joins fields and ends
 * each record as the parser expects, and then compare the parsed commits.
 */
#include "history/git/history_log.h"

#include <gtest/gtest.h>

namespace brin::history {
namespace {

// Parentheses matter: braces would make a string of two characters instead of forty.
const std::string sha1(40, 'a');
// Sixty-four digits with capitals, so the longer hash and upper case are both accepted.
const std::string sha256 = std::string(32, '0') + std::string(32, 'F');

// Fields {"a", "b"} become a, 0x1F, b, 0x1E.
std::string record(std::vector<std::string> fields)
{
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i ? "\x1f" : "") + fields[i];
    return text + "\x1e";
}

TEST(HistoryLimit, DefaultsToThirtyAndCapsAtAHundred)
{
    EXPECT_EQ(history_limit(std::nullopt), 30u);
    EXPECT_EQ(history_limit(0), 0u);
    EXPECT_EQ(history_limit(7), 7u);
    EXPECT_EQ(history_limit(100), 100u);
    EXPECT_EQ(history_limit(1000), 100u);
}

TEST(ParseHistoryLog, ReadsRecordsAndTrimsAuthorAndSummary)
{
    const std::string author = "Ada Lovelace" + std::string(84, ' ');
    // Each line-break character becomes one space, so "\r\n" leaves two. The newline between
    // records must not stick to the next hash.
    const std::string output = record({ sha1, "aaaaaaa", "2026-01-02T03:04:05+01:00", author, "  Fix\r\nthe\nlist  " })
        + "\n" + record({ sha256, "0000000", "2026-01-01T00:00:00Z", "\u00a0Bo\u3000", "First" }) + "\n";
    const std::vector<GitCommit> expected {
        { sha1, "aaaaaaa", "2026-01-02T03:04:05+01:00", "Ada Lovelace", "Fix  the list" },
        { sha256, "0000000", "2026-01-01T00:00:00Z", "Bo", "First" },
    };
    EXPECT_EQ(parse_history_log(output), expected);
}

TEST(ParseHistoryLog, DropsRecordsThatDoNotFitTheFormat)
{
    const std::string good = record({ sha1, "aaaaaaa", "t", "A", "kept" });
    // Six fields, four fields and hashes of 39 or 41 digits are all dropped.
    const std::string output = record({ sha1, "aaaaaaa", "t", "A", "split\x1fsubject" })
        + record({ std::string(39, 'a'), "a", "t", "A", "short hash" })
        + record({ std::string(40, 'g'), "a", "t", "A", "not hex" })
        + record({ std::string(41, 'a'), "a", "t", "A", "long hash" })
        + record({ sha1, "aaaaaaa", "t", "A" })
        + good + "garbage without separators";
    ASSERT_EQ(parse_history_log(output).size(), 1u);
    EXPECT_EQ(parse_history_log(output)[0].summary, "kept");
    EXPECT_TRUE(parse_history_log("").empty());
}

TEST(ParseHistoryLog, ReplacesInvalidUtf8)
{
    // Each stray 0xE9 becomes U+FFFD, and the commit is kept.
    auto commits = parse_history_log(record({ sha1, "a", "t", "Jos\xe9", "caf\xe9" }));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].author, "Jos\xEF\xBF\xBD");
    EXPECT_EQ(commits[0].summary, "caf\xEF\xBF\xBD");
}

} // namespace
} // namespace brin::history

/*
 * Exercises the workspace search from the walk over folders to the reply's JSON. Most tests write
 * small files, call search_workspace and compare hits by name, line number and snippet;
 * search_snippet and search_reply_text are also called directly. Between them they fix what counts
 * as a match, which files are walked and in what order, how the limit and a cancel end a search,
 * and how long lines are cut. Where the order of the walk is not the point, results are grouped or
 * sorted first.
 */
#include "fs_fixture.h"

#include "workspace/search.h"

#include <map>
#include <unistd.h>

using namespace brin::workspace;

namespace {

class SearchTest : public brin::testing::TempFolderTest { };

// Leaves out the path, which changes with each temporary folder, so the expected text can be
// written as a constant.
std::string lines_of(const std::vector<SearchHit>& hits)
{
    std::string out;
    for (const auto& hit : hits)
        out += hit.name + ":" + std::to_string(hit.line) + ":" + hit.snippet + "\n";
    return out;
}

TEST_F(SearchTest, FindsEachMatchingLineOnceIgnoringCase)
{
    write("a.md", "plan\r\nnothing\r\nPLAN and plan again\r\n  Planning  \r\nend");
    auto hits = search_workspace(at(), "  Plan\t", std::nullopt).hits;
    EXPECT_EQ(lines_of(hits), "a.md:1:plan\na.md:3:PLAN and plan again\na.md:4:Planning\n");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].path, at("a.md"));
}

// The plain-ASCII fast path and the line-by-line path give the same hits.
TEST_F(SearchTest, AsciiAndUnicodeFilesAgree)
{
    std::string body = "first line\nA Match here\n\nno\nmatch twice match\r\nlast MATCH";
    write("ascii.md", body);
    // The added last line makes the file non-ASCII without adding a match, so both files must give
    // the same hits.
    write("unicode.md", body + "\n\xC3\xA9t\xC3\xA9");
    // Grouping by name keeps the test independent of which file the walk meets first.
    std::map<std::string, std::string> by_file;
    for (const auto& hit : search_workspace(at(), "match", std::nullopt).hits)
        by_file[hit.name] += std::to_string(hit.line) + ":" + hit.snippet + "\n";
    EXPECT_EQ(by_file["ascii.md"], "2:A Match here\n5:match twice match\n6:last MATCH\n");
    EXPECT_EQ(by_file["unicode.md"], by_file["ascii.md"]);
}

TEST_F(SearchTest, UnicodeCaseFolding)
{
    // The literal is split before "e" because e is a hex digit and would be read as part of the
    // escape \x9F.
    write("u.md", "\xC3\x84RGER\nstra\xC3\x9F" "e\n\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\n");
    EXPECT_EQ(lines_of(search_workspace(at(), "\xC3\xA4rger", std::nullopt).hits), "u.md:1:\xC3\x84RGER\n");
    EXPECT_EQ(lines_of(search_workspace(at(), "STRA\xC3\x9F", std::nullopt).hits), "u.md:2:stra\xC3\x9F" "e\n");
    // The lower-case query is the first three letters of the upper-case word; the snippet keeps
    // the file's own spelling.
    EXPECT_EQ(lines_of(search_workspace(at(), "\xCF\x83\xCE\xBF\xCF\x86", std::nullopt).hits), "u.md:3:\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\n");
}

// Two characters lower-case to text holding an ASCII letter: the Kelvin
// sign to "k", the dotted capital I to "i" + U+0307. The quick byte scan
// must not skip files that match only through them.
TEST_F(SearchTest, CharactersThatLowerCaseToAscii)
{
    write("kelvin.md", "300 \xE2\x84\xAA\n");
    write("dotted.md", "D\xC4\xB0R\n");
    EXPECT_EQ(lines_of(search_workspace(at(), "0 K", std::nullopt).hits), "kelvin.md:1:300 \xE2\x84\xAA\n");
    EXPECT_EQ(lines_of(search_workspace(at(), "di", std::nullopt).hits), "dotted.md:1:D\xC4\xB0R\n");
}

// Files are searched on several threads; hits still come in walk order and
// stop at the limit.
TEST_F(SearchTest, ManyFilesKeepWalkOrder)
{
    for (int i = 0; i < 300; ++i)
        write("f" + std::to_string(i) + ".md", "nothing\nthe hit\n");
    // The expected order is the one the directory itself gives, not the order of names. It relies
    // on a second listing of the unchanged folder giving the same order.
    std::vector<std::string> listing;
    for (const auto& entry : std::filesystem::directory_iterator(at()))
        listing.push_back(entry.path().string());
    auto hits = search_workspace(at(), "HIT", 150).hits;
    ASSERT_EQ(hits.size(), 150u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].path, listing[i]) << i;
        EXPECT_EQ(hits[i].line, 2u);
    }
}

// The caller hears how many documents there are before the first is read;
// a stop asked then reads no further and keeps no hit.
TEST_F(SearchTest, ReportsProgressAndStopsWhenCancelled)
{
    for (int i = 0; i < 300; ++i)
        write("f" + std::to_string(i) + ".md", "the hit\n");
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    bool stop = false;
    // Both callbacks capture locals by reference, so these must outlive the search. The first
    // report sets stop, and the next question to cancelled then answers true.
    SearchControl stopping {
        .report = [&](std::size_t searched, std::size_t total) {
            reports.emplace_back(searched, total);
            stop = true;
        },
        .cancelled = [&] { return stop; },
    };
    auto cancelled = search_workspace(at(), "hit", std::nullopt, stopping);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.hits.empty());
    // A single report of 0 out of 300 shows that the total was known and nothing had been searched
    // when the stop took effect.
    EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::size_t>> { { 0, 300 } }));

    // An empty cancelled callback is allowed and means the search cannot be stopped from outside.
    SearchControl listening { .report = [&](std::size_t searched, std::size_t total) { reports.emplace_back(searched, total); }, .cancelled = {} };
    auto whole = search_workspace(at(), "hit", 10, listening);
    // Ending at the limit of 10 is not a cancel.
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.hits.size(), 10u);
    // The list still holds the first search's one report, so index 1 is the first report of this
    // search.
    EXPECT_EQ(reports.at(1), (std::pair<std::size_t, std::size_t> { 0, 300 }));
}

TEST_F(SearchTest, SnippetWindows)
{
    std::string line;
    // The repeating alphabet makes a window that is off by a few characters differ from the
    // expected one.
    for (int i = 0; i < 1000; ++i)
        line += static_cast<char>('a' + i % 26);
    auto window = [&](std::size_t from, std::size_t to) { return line.substr(from, to - from); };
    const std::string dots = "\xE2\x80\xA6";
    struct Case {
        std::size_t at;
        std::string expected;
    };
    // A window is 240 characters and starts 80 before the hit: 500 gives 420 to 660. Near the
    // start it is held at 0. Near the end it is moved back to stay full, so 990 gives 760 to 1000,
    // and a position past the end is treated the same way. Dots mark only a side where text was
    // cut.
    const Case cases[] = {
        { 500, dots + window(420, 660) + dots },
        { 10, window(0, 240) + dots },
        { 990, dots + window(760, 1000) },
        { 5000, dots + window(760, 1000) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_snippet(line, c.at), c.expected) << c.at;
    // The line is shorter than a window, so it comes back whole, trimmed and without dots.
    EXPECT_EQ(search_snippet("  " + std::string(96, 'x') + "  ", 50), std::string(96, 'x'));

    // Multi-byte characters count once each.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA9";
    // 240 characters of two bytes each make 480 bytes.
    EXPECT_EQ(search_snippet(wide, 0), wide.substr(0, 480) + dots);
}

TEST_F(SearchTest, LongLineHitThroughTheSearch)
{
    // The needle starts at 500 in a line of 1000, so the window runs from 420 to 660: 80 x, the
    // needle, then 154 y.
    std::string line(500, 'x');
    line += "needle";
    line += std::string(494, 'y');
    write("long.md", line);
    auto hits = search_workspace(at(), "NEEDLE", std::nullopt).hits;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet, "\xE2\x80\xA6" + line.substr(420, 240) + "\xE2\x80\xA6");
}

TEST_F(SearchTest, QueryAndLimitBounds)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "word\n";
    write("many.md", text);
    write("q.md", std::string(256, 'q'));
    struct Case {
        std::optional<std::uint64_t> limit;
        std::size_t hits;
    };
    // Without a limit 100 hits come back, and a larger request is held at 200. A limit of 0 is
    // honoured and does not mean the default.
    for (const auto& c : { Case { std::nullopt, 100 }, Case { 0, 0 }, Case { 500, 200 }, Case { 7, 7 } })
        EXPECT_EQ(search_workspace(at(), "word", c.limit).hits.size(), c.hits);
    EXPECT_EQ(search_workspace(at(), std::string(256, 'q'), std::nullopt).hits.size(), 1u);
    EXPECT_TRUE(search_workspace(at(), std::string(257, 'q'), std::nullopt).hits.empty());
    // A query of blanks is empty after trimming and finds nothing, not every line.
    EXPECT_TRUE(search_workspace(at(), " \t ", std::nullopt).hits.empty());
    EXPECT_TRUE(search_workspace(at(), "word\nword", std::nullopt).hits.empty()) << "a match never spans two lines";
}

// The search says whether it stopped at its limit with hits left over: in
// the same file, in a later file, or not at all when the limit holds them all.
TEST_F(SearchTest, SaysWhetherItStoppedAtTheLimit)
{
    write("a.md", "tea\ntea\ntea\n");
    write("sub/b.md", "more tea\n");
    struct Case {
        std::uint64_t limit;
        std::size_t hits;
        bool stopped;
    };
    // There are four matches in all. A limit of 4 holds them exactly and must not count as
    // stopped, so reaching the limit is not enough: the search has to know whether a further match
    // exists.
    for (const auto& c : { Case { 2, 2, true }, Case { 3, 3, true }, Case { 4, 4, false }, Case { 5, 4, false } }) {
        auto result = search_workspace(at(), "TEA", c.limit);
        EXPECT_EQ(result.hits.size(), c.hits) << c.limit;
        EXPECT_EQ(result.stopped, c.stopped) << c.limit;
    }
    EXPECT_FALSE(search_workspace(at(), "coffee", 1).stopped);
}

TEST_F(SearchTest, SkipsFoldersTypesAndOversizedFiles)
{
    // Six folders deep is still searched, seven is not.
    for (const char* name : { "target/a.md", "node_modules/a.md", ".hidden/a.md", "doc.pdf", "keep.txt", "deep/1/2/3/4/5/a.md",
             "deeper/1/2/3/4/5/6/a.md" })
        write(name, "find me");
    // "find me" is 7 bytes, so the padding brings this file exactly to the cap and the next one a
    // single byte past it.
    write("exact.md", "find me" + std::string(search_file_cap - 7, ' '));
    write("over.md", "find me" + std::string(search_file_cap - 6, ' '));
    std::vector<std::string> found;
    for (const auto& hit : search_workspace(at(), "find", std::nullopt).hits)
        found.push_back(hit.path.substr(at().size() + 1));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { "deep/1/2/3/4/5/a.md", "exact.md", "keep.txt" }));
}

// Links back into the folder would find the one note again below each
// link; a link leading outside is searched once.
TEST_F(SearchTest, FolderLinksBackIntoTheFolderAreNotSearched)
{
    write("open/note.md", "needle");
    write("elsewhere/far.md", "needle");
    // Each link leads to the folder that holds it. Followed freely, eight of them would give the
    // note 1 + 8 + 64 = 73 times within two levels.
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ(symlink(".", at("open/l" + std::to_string(i)).c_str()), 0);
    ASSERT_EQ(symlink("../elsewhere", at("open/out").c_str()), 0);
    // Closes a loop through the outside folder: open/out/back is open again and must not be
    // entered.
    ASSERT_EQ(symlink("../open", at("elsewhere/back").c_str()), 0);
    std::vector<std::string> found;
    // The search starts in open, but the prefix cut off is the temporary folder's, so the names
    // below begin with "open/".
    for (const auto& hit : search_workspace(at("open"), "needle", 200).hits)
        found.push_back(hit.path.substr(at().size() + 1));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { "open/note.md", "open/out/far.md" }));
}

TEST_F(SearchTest, ReplyJsonKeyOrder)
{
    SearchResult result { { { "/w/a.md", "a.md", 3, "x" } }, true };
    EXPECT_EQ(search_reply_text(result).text, R"({"hits":[{"path":"/w/a.md","name":"a.md","line":3,"snippet":"x"}],"stopped":true})");
    EXPECT_EQ(search_reply_text({}).text, R"({"hits":[],"stopped":false})");
    // The cancelled key is written only when true, so ordinary replies keep their two keys.
    EXPECT_EQ(search_reply_text({ {}, false, true }).text, R"({"hits":[],"stopped":false,"cancelled":true})");
}

} // namespace

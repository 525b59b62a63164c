/*
 * Calls materialize_daily_note on a fresh temporary folder and compares the outcome as text. The
 * tests go through run(), which folds success and failure into one string, either the result's
 * JSON or "error: " with the message, so a table row needs just one expected value. Planning is
 * the default, and the test about creation asks for apply and then looks at the file on disk.
 * Expected paths start from root(), the checked form of the folder, and not from the raw temporary
 * path.
 */
#include "fs_fixture.h"

#include "workspace/daily_note.h"
#include "workspace/path_rules.h"

using namespace brin::workspace;

namespace {

class DailyNoteTest : public brin::testing::TempFolderTest {
protected:
    // Missing pattern and template are passed on as nullopt, so the defaults under test are those
    // of materialize_daily_note itself. With apply left false a call only plans.
    std::string run(std::string date, std::optional<std::string> pattern = std::nullopt,
        std::optional<std::string> note_template = std::nullopt, bool apply = false)
    {
        auto result = materialize_daily_note(at(), date, pattern, note_template, apply);
        return result ? daily_note_json(*result).dump() : "error: " + result.error().message();
    }
    // The dereference relies on SetUp having made the folder.
    std::string root() const { return *validate_workspace_root(at()); }
};

TEST_F(DailyNoteTest, DatesAreCheckedAsCalendarDays)
{
    struct Case {
        const char* date;
        const char* error;  // nullptr: accepted
    };
    // A century year is a leap year only when 400 divides it: 2000 and 0000 accept February 29,
    // 1900 does not.
    const Case cases[] = {
        { "2024-02-29", nullptr },
        { "2000-02-29", nullptr },
        { "0000-02-29", nullptr },
        { "2023-02-29", "error: date day is invalid" },
        { "1900-02-29", "error: date day is invalid" },
        { "2024-04-31", "error: date day is invalid" },
        { "2024-01-00", "error: date day is invalid" },
        { "2024-13-01", "error: date month is invalid" },
        { "2024-00-10", "error: date month is invalid" },
        { "2024-4-01", "error: date must use YYYY-MM-DD" },
        { "2024/04/01", "error: date must use YYYY-MM-DD" },
        { "2024-04-01x", "error: date must use YYYY-MM-DD" },
    };
    for (const auto& c : cases) {
        auto outcome = run(c.date);
        if (c.error)
            EXPECT_EQ(outcome, c.error) << c.date;
        else
            EXPECT_EQ(outcome.find("error"), std::string::npos) << c.date << ": " << outcome;
    }
}

TEST_F(DailyNoteTest, PatternsAndTemplates)
{
    // The raw string keeps the backslash and n as two characters, which is how the JSON text
    // writes the line break.
    EXPECT_EQ(run("2026-03-05"), R"({"path":")" + root() + R"(/Daily/2026-03-05.md","relativePath":"Daily/2026-03-05.md",)"
            + R"("contents":"# 2026-03-05\n","applied":false,"created":false,"existed":false})");
    EXPECT_FALSE(exists(at("Daily"))) << "a plan creates no folder";
    // The default title is the date itself, and path and contents are filled from the same
    // placeholders.
    EXPECT_NE(run("2026-03-05", "Journal/{year}/{month}/{day} {title}.md", "{month}/{day}").find(
                  R"("relativePath":"Journal/2026/03/05 2026-03-05.md","contents":"03/05")"),
        std::string::npos);
    EXPECT_EQ(run("2026-03-05", "Daily/{weekday}.md"), "error: daily-note path pattern contains an unknown placeholder");
    // A closing brace with no opening one gets the same error as an unknown name.
    EXPECT_EQ(run("2026-03-05", "Daily/}{date}.md"), "error: daily-note path pattern contains an unknown placeholder");
    EXPECT_EQ(run("2026-03-05", "Daily/{date}.txt"), "error: daily-note path must use a Markdown file extension");
    EXPECT_EQ(run("2026-03-05", "../{date}.md"), "error: workspace path must be a normal path below the selected root");
    // This pattern also lacks a Markdown extension, so the message shows that the length is
    // checked first.
    EXPECT_EQ(run("2026-03-05", std::string(4097, 'a')), "error: daily-note path pattern is too long");
    // The limit is inclusive: 524288 bytes pass, one more fails.
    EXPECT_EQ(run("2026-03-05", std::nullopt, std::string(524288, 't')).find("error"), std::string::npos);
    EXPECT_EQ(run("2026-03-05", std::nullopt, std::string(524289, 't')), "error: daily-note template exceeds 524288 bytes");
}

TEST_F(DailyNoteTest, CreatesOnceAndNeverRewrites)
{
    auto created = run("2026-03-05", std::nullopt, std::nullopt, true);
    EXPECT_NE(created.find(R"("applied":true,"created":true,"existed":false)"), std::string::npos) << created;
    EXPECT_EQ(read(at("Daily/2026-03-05.md")), "# 2026-03-05\n");

    // Stands for a user's edit between two runs. The second run must report these words, not the
    // new template.
    write("Daily/2026-03-05.md", "my own words");
    auto again = run("2026-03-05", std::nullopt, "new template", true);
    EXPECT_EQ(again, R"({"path":")" + root() + R"(/Daily/2026-03-05.md","relativePath":"Daily/2026-03-05.md",)"
            + R"("contents":"my own words","applied":false,"created":false,"existed":true})");
    EXPECT_EQ(read(at("Daily/2026-03-05.md")), "my own words");

    // A folder takes the note's name. Even a plan without apply must refuse it.
    mkdir("Daily/2026-03-06.md");
    EXPECT_EQ(run("2026-03-06"), "error: daily-note destination is not a regular file");
}

} // namespace

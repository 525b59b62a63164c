/*
 * Runs moves, renames and duplicates on small temporary workspaces and compares the resulting
 * files, plans and error texts with exact expectations. Most requests go through functions that
 * plan the link rewrites and, when asked to apply, carry out the move and the writes. A few tests
 * call planning and applying separately, or pass in their own writer or ordering function, to make
 * something happen between or during the steps. The fixture keeps the notes and the version
 * history in separate folders, and the history folder has to be set in the environment before a
 * request runs.
 */
#include "links/apply.h"
#include "links/commands.h"
#include "links/planner.h"

#include "history/saves.h"
#include "history/store.h"

#include "temp_workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace brin::workspace;
using brin::support::CommandArgs;
using brin::support::Json;

namespace {

template<typename T>
using Result = brin::support::Result<T>;

// Holds one temporary folder for the notes and another for application data, so stored versions
// never lie among the notes being indexed.
class RewriteTest : public testing::Test {
protected:
    // The environment belongs to the whole process, so the value is replaced before each test body
    // to point to that test's own data folder.
    void SetUp() override { setenv("XDG_DATA_HOME", m_data.root().c_str(), 1); }

    // Applies the move and rewrites links unless told otherwise. It leaves out the writer and the
    // ordering function, so tests that need to interfere with those call
    // plan_move_with_link_rewrites themselves.
    Result<FileOperationResult> move(const std::string& from, const std::string& to, bool apply = true, bool rewrite = true,
        std::optional<bool> plan_links = std::nullopt)
    {
        return plan_move_with_link_rewrites({ "move", m_workspace.root(), from, to, apply, rewrite, plan_links });
    }

    // "line kind from -> to" per entry, with the document's relative path.
    std::string plan_text(const FileOperationResult& result)
    {
        // Entries are joined in the order the plan has them, so an expected string also fixes that
        // order.
        std::string out;
        for (const auto& entry : result.rewrite_plan) {
            // The extra 1 drops the slash after the root; the document must lie below the root.
            auto relative = entry.document_path.substr(m_workspace.root().size() + 1);
            out += (out.empty() ? "" : "; ") + relative + ":" + std::to_string(entry.line) + " " + entry.kind + " " + entry.from + " -> " + entry.to;
        }
        return out;
    }

    bool exists(const std::string& relative) { return std::filesystem::exists(m_workspace.path(relative)); }

    TempWorkspace m_data;
    TempWorkspace m_workspace;
};

TEST_F(RewriteTest, RenameRewritesWikiAndMarkdownLinks)
{
    m_workspace.write("Notes/Old Note.md", "# Old\n");
    m_workspace.write("Notes/linker.md", "[[Old Note#Part|alias]] [[Notes/Old Note]] [x](Old%20Note.md#frag) [[old note.md]]\n");
    // A second note with the same stem would make the bare name ambiguous from elsewhere, but the
    // linker sits beside the renamed note, and that one is taken.
    m_workspace.write("elsewhere/Old Note.md", "same stem elsewhere\n");
    // A rename takes a file name, not a path: the note stays in Notes.
    auto result = rename_workspace_file_worker(m_workspace.root(), "Notes/Old Note.md", "New Note.md", true, true, std::nullopt);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(result->link_rewrites_applied);
    EXPECT_EQ(m_workspace.read("Notes/linker.md"),
        "[[New Note#Part|alias]] [[Notes/New Note|Notes/Old Note]] [x](New%20Note.md#frag) [[New Note|old note.md]]\n");
    // Within a line the entries follow kind and then old target, not position: the Markdown link
    // is third in the text and first here. Targets sort by byte, which puts the lower-case "old
    // note.md" last.
    EXPECT_EQ(plan_text(*result), "Notes/linker.md:1 markdown Old%20Note.md#frag -> New%20Note.md#frag; Notes/linker.md:1 wiki Notes/Old Note -> Notes/New Note; "
                                  "Notes/linker.md:1 wiki Old Note#Part -> New Note#Part; Notes/linker.md:1 wiki old note.md -> New Note");
    EXPECT_TRUE(exists("Notes/New Note.md"));
    EXPECT_FALSE(exists("Notes/Old Note.md"));
}

// A rename rewrites the links that a click resolves to the renamed note,
// in the form they were written, and no other.
TEST_F(RewriteTest, RenameRewritesTheLinksThatResolveToTheNote)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> others;  // further notes, empty
        std::string linker;  // relative path
        std::string text;
        std::string expected;
    };
    // The renamed note is de/Projekte/Gartenplan.md throughout. A wiki path keeps its written
    // folders, even their case: "projekte/gartenplan.md" becomes "projekte/Gartenplanung", with
    // the extension dropped. A Markdown destination is worked out anew instead, so
    // "../de/Projekte/Gartenplan.md" is shortened to "Projekte/Gartenplanung.md". A bare name that
    // two notes elsewhere answer to is not rewritten, as it does not settle on the renamed one.
    const std::vector<Case> cases = {
        { "a path from the linking note's folder", {}, "de/Startseite.md",
            "[[Projekte/Gartenplan]] [[projekte/gartenplan.md#Beete|Beete]]\n",
            "[[Projekte/Gartenplanung|Projekte/Gartenplan]] [[projekte/Gartenplanung#Beete|Beete]]\n" },
        { "a path from a neighbouring folder", {}, "de/Reisen/Berlin.md", "[[../Projekte/Gartenplan]]\n",
            "[[../Projekte/Gartenplanung|../Projekte/Gartenplan]]\n" },
        { "a path from the root", {}, "de/Startseite.md", "[[de/Projekte/Gartenplan#Ziel]]\n",
            "[[de/Projekte/Gartenplanung#Ziel|de/Projekte/Gartenplan]]\n" },
        { "a bare name", {}, "en/Home.md", "[[Gartenplan]] [[gartenplan|Plan]]\n",
            "[[Gartenplanung|Gartenplan]] [[Gartenplanung|Plan]]\n" },
        { "a bare name naming the note beside", { { "de/Gartenplan.md", "" } }, "de/Startseite.md",
            "[[Gartenplan]] [[Projekte/Gartenplan]]\n", "[[Gartenplan]] [[Projekte/Gartenplanung|Projekte/Gartenplan]]\n" },
        { "a bare name two notes answer to", { { "en/Gartenplan.md", "" } }, "de/Startseite.md", "[[Gartenplan]]\n", "[[Gartenplan]]\n" },
        { "a path naming another note from the linking note's folder", { { "en/Projekte/Gartenplan.md", "" } }, "en/Home.md",
            "[[Projekte/Gartenplan]]\n", "[[Projekte/Gartenplan]]\n" },
        { "a path naming no note from the linking note's folder", {}, "en/Home.md", "[[Projekte/Gartenplan]]\n", "[[Projekte/Gartenplan]]\n" },
        { "Markdown links", {}, "de/Startseite.md", "[x](Projekte/Gartenplan.md) [y](../de/Projekte/Gartenplan.md#Ziel) [z](Gartenplan.md)\n",
            "[x](Projekte/Gartenplanung.md) [y](Projekte/Gartenplanung.md#Ziel) [z](Gartenplan.md)\n" },
    };
    for (const auto& c : cases) {
        // Notes left over from the case before could answer to the same bare name and change what
        // a link resolves to.
        std::filesystem::remove_all(m_workspace.root());
        m_workspace.write("de/Projekte/Gartenplan.md", "# Plan\n");
        for (const auto& [path, text] : c.others)
            m_workspace.write(path, text);
        m_workspace.write(c.linker, c.text);
        auto result = rename_workspace_file_worker(m_workspace.root(), "de/Projekte/Gartenplan.md", "Gartenplanung.md", true, true, std::nullopt);
        ASSERT_TRUE(result) << c.what << ": " << result.error().message();
        EXPECT_EQ(m_workspace.read(c.linker), c.expected) << c.what;
    }
}

TEST_F(RewriteTest, RenameRewritesTableFormLinksKeepingTheEscapedBar)
{
    m_workspace.write("Old Note.md", "# Old\n");
    // A plain bar would end the table cell, so the one inside a link is written with a backslash,
    // doubled here for C++. The backslash belongs to the separator and not to the target, which is
    // why the plan below shows "Old Note" without it.
    m_workspace.write("table.md", "| note | about |\n|---|---|\n| [[Old Note\\|the old one]] | [[Old Note#Part\\|part]] |\n");
    auto result = rename_workspace_file_worker(m_workspace.root(), "Old Note.md", "New Note.md", true, true, std::nullopt);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(m_workspace.read("table.md"), "| note | about |\n|---|---|\n| [[New Note\\|the old one]] | [[New Note#Part\\|part]] |\n");
    EXPECT_EQ(plan_text(*result), "table.md:3 wiki Old Note -> New Note; table.md:3 wiki Old Note#Part -> New Note#Part");
}

// A rename changes what a link names, never the words another note reads:
// a link without a label of its own keeps the words it showed as its label.
TEST_F(RewriteTest, RenameKeepsTheWordsEachLinkShowed)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // The added label is what the link showed: for [[aliases#Usage]] that is just "aliases", while
    // the embed ![[aliases#Usage]] keeps "aliases#Usage". Spaces inside the brackets stay outside
    // the replaced target, and in a table the added bar is escaped so that it does not split the
    // cell. Markdown links have a text of their own and change in the destination alone.
    const std::vector<Case> cases = {
        { "> If you want to use [[aliases]], or not.", "> If you want to use [[Alias names|aliases]], or not." },
        { "[[Aliases]]", "[[Alias names|Aliases]]" },
        { "[[aliases.md]]", "[[Alias names|aliases.md]]" },
        { "[[ aliases ]]", "[[ Alias names|aliases ]]" },
        { "[[aliases|other words]] [[Aliases]]", "[[Alias names|other words]] [[Alias names|Aliases]]" },
        { "[[aliases#Usage]]", "[[Alias names#Usage|aliases]]" },
        { "[[aliases#^usage-1]]", "[[Alias names#^usage-1|aliases]]" },
        { "![[aliases]]", "![[Alias names|aliases]]" },
        { "![[aliases#Usage]]", "![[Alias names#Usage|aliases#Usage]]" },
        { "![[aliases|the list]]", "![[Alias names|the list]]" },
        { "| see | [[aliases]] |\n|---|---|\n| x | [[Aliases#Usage]] |", "| see | [[Alias names\\|aliases]] |\n|---|---|\n| x | [[Alias names#Usage\\|Aliases]] |" },
        { "[Aliases](Aliases.md) [use them](Aliases.md#Usage)", "[Aliases](Alias%20names.md) [use them](Alias%20names.md#Usage)" },
    };
    for (const auto& c : cases) {
        // The rename leaves "Alias names.md" behind, which would block the same rename in the next
        // case.
        std::filesystem::remove_all(m_workspace.root());
        m_workspace.write("Aliases.md", "# Aliases\n\n## Usage\n\nA list. ^usage-1\n");
        m_workspace.write("Guide.md", c.text + "\n");
        auto result = rename_workspace_file_worker(m_workspace.root(), "Aliases.md", "Alias names.md", true, true, std::nullopt);
        ASSERT_TRUE(result) << c.text << ": " << result.error().message();
        EXPECT_EQ(m_workspace.read("Guide.md"), c.expected + "\n") << c.text;
    }
}

// A link that names the note at its new place as written, but for case,
// is left as the user wrote it.
TEST_F(RewriteTest, LinksThatStillNameTheNoteAreLeftAlone)
{
    m_workspace.write("Old Note.md", "x\n");
    m_workspace.write("a.md", "[[Old Note]] [[old note]] [[old note#Part]]\n");
    // The file name stays the same and the links go by name, so the move to another folder gives
    // them nothing to change.
    auto result = move("Old Note.md", "archive/Old Note.md");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(m_workspace.read("a.md"), "[[Old Note]] [[old note]] [[old note#Part]]\n");
    EXPECT_EQ(plan_text(*result), "");

    // The new name differs from the old one in case alone. Wiki names match without regard to
    // case, so both spellings in a.md still hold.
    auto renamed = rename_workspace_file_worker(m_workspace.root(), "archive/Old Note.md", "old note.md", true, true, std::nullopt);
    ASSERT_TRUE(renamed) << renamed.error().message();
    EXPECT_EQ(m_workspace.read("a.md"), "[[Old Note]] [[old note]] [[old note#Part]]\n") << "a rename that changes only case";
}

TEST_F(RewriteTest, MovedDocumentLinksAreRebased)
{
    // One link of each fate: the neighbour needs a "../" from the new folder, the link to itself
    // takes the new name, and the wiki link goes by name and stays. The path that leads out of the
    // workspace and the web address are also kept as written.
    m_workspace.write("a.md", "[n](neighbour.md) [self](a.md#top) [[neighbour]] [out](../../outside.md) [web](https://x.example)\n");
    m_workspace.write("neighbour.md", "[back](a.md)\n");
    auto result = move("a.md", "sub/b.md");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(m_workspace.read("sub/b.md"), "[n](../neighbour.md) [self](b.md#top) [[neighbour]] [out](../../outside.md) [web](https://x.example)\n");
    EXPECT_EQ(m_workspace.read("neighbour.md"), "[back](sub/b.md)\n");
}

TEST_F(RewriteTest, RenameInPlaceKeepsTheNotesOwnLinksThatStillHold)
{
    // The folder does not change, so these destinations stay right and must survive byte for byte.
    // The first is unencoded and the third names a note that does not exist; rebuilding them would
    // alter the user's spelling for nothing.
    const std::string untouched = "[j](../ja/レシピ/日記.md) [n](neighbour.md#x) [w](Neighbour%20Two.md)";
    m_workspace.write("notes/Old Note.md", untouched + " [self](Old%20Note.md#top)\n");
    m_workspace.write("notes/neighbour.md", "x\n");
    auto result = rename_workspace_file_worker(m_workspace.root(), "notes/Old Note.md", "New Note.md", true, true, std::nullopt);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(m_workspace.read("notes/New Note.md"), untouched + " [self](New%20Note.md#top)\n");
    // A rewrite inside the moved note is listed under its new path.
    EXPECT_EQ(plan_text(*result), "notes/New Note.md:1 markdown Old%20Note.md#top -> New%20Note.md#top");
}

TEST_F(RewriteTest, SharedReferenceDefinitionIsRewrittenOnce)
{
    m_workspace.write("t.md", "x\n");
    // Reference labels match without regard to case, so both links lead to the one definition.
    // Replacing its range twice would damage the text.
    m_workspace.write("r.md", "[a][t] and [b][T]\n\n[t]: t.md\n");
    auto result = move("t.md", "u.md");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(m_workspace.read("r.md"), "[a][t] and [b][T]\n\n[t]: u.md\n");
}

TEST_F(RewriteTest, EveryLinkFormIsRewritten)
{
    // Covers destinations whose written form differs from the path they name, or that stand in
    // unusual places: definitions inside lists and quotes, a label broken over two lines,
    // unbalanced parentheses in angle brackets, and character entities with or without percent
    // encoding. The entities must be decoded to find the note, yet the range to replace is the one
    // written. A definition inside a code fence is plain text and stays.
    struct Case {
        const char* target;
        std::string text;
        std::string expected;
    } cases[] = {
        { "t.md", "[a][p] [b][q]\n\n- [p]: t.md\n\n> 1. [q]: <t.md> \"title\"\n", "[a][p] [b][q]\n\n- [p]: u.md\n\n> 1. [q]: <u.md> \"title\"\n" },
        { "t.md", "[a][p]\n\n```\n[p]: t.md\n```\n\n[p]: t.md\n", "[a][p]\n\n```\n[p]: t.md\n```\n\n[p]: u.md\n" },
        { "b)c.md", "[a](<b)c.md>) [b](<b)c.md> (title))\n", "[a](<u.md>) [b](<u.md> (title))\n" },
        { "foo(and(bar).md", "[link](<foo(and(bar).md>)\n", "[link](<u.md>)\n" },
        { "t.md", "[Baz][Foo bar]\n\n[Foo\n  bar]: t.md\n", "[Baz][Foo bar]\n\n[Foo\n  bar]: u.md\n" },
        { "f\xC3\xB6\xC3\xB6.md", "[foo](f&ouml;&ouml;.md) [bar](f&#246;&#xF6;.md)\n", "[foo](u.md) [bar](u.md)\n" },
        { "foo b\xC3\xA4.md", "[link](foo%20b&auml;.md)\n", "[link](u.md)\n" },
    };
    for (const auto& c : cases) {
        m_workspace.write(c.target, "x\n");
        m_workspace.write("r.md", c.text);
        auto result = move(c.target, "u.md");
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(m_workspace.read("r.md"), c.expected) << c.text;
        // The next case moves to u.md again and would fail with an existing destination.
        std::filesystem::remove(m_workspace.path("u.md"));
    }
}

TEST_F(RewriteTest, LinksThatCannotBeLocatedAreListedAsNotRewritten)
{
    // A NUL byte inside a pointed destination reaches the parser as a
    // stand-in character, so the destination as written cannot be matched
    // with the one the parser reports.
    const std::string fffd = "\xEF\xBF\xBD";
    // The note's name holds the real replacement character, so the destination reported by the
    // parser does name it and the link counts as one to rewrite.
    m_workspace.write("t" + fffd + ".md", "x\n");
    // The length is given because a plain C string would end at the NUL: 13 characters up to the
    // space, then "[[t", make 16. The wiki link contains the character itself, so it can be
    // located and is rewritten beside the one that cannot.
    m_workspace.write("r.md", std::string("[a](<t\0.md>) [[t", 16) + fffd + "]]\n");
    m_workspace.write("s.md", std::string("[b](<t\0.md>)\n", 14));
    auto plan = move("t" + fffd + ".md", "u.md", false, true);
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan_text(*plan), "r.md:1 markdown t" + fffd + ".md -> not rewritten; r.md:1 wiki t" + fffd + " -> u; s.md:1 markdown t" + fffd + ".md -> not rewritten");

    auto applied = move("t" + fffd + ".md", "u.md");
    ASSERT_TRUE(applied) << applied.error().message();
    // One of the three listed links was rewritten, which is enough to set the flag.
    EXPECT_TRUE(applied->link_rewrites_applied);
    EXPECT_EQ(m_workspace.read("r.md"), std::string("[a](<t\0.md>) [[u|t", 18) + fffd + "]]\n");
    EXPECT_EQ(m_workspace.read("s.md"), std::string("[b](<t\0.md>)\n", 14));

    // With nothing but such links, nothing is rewritten and the result says so.
    m_workspace.write("w" + fffd + ".md", "x\n");
    m_workspace.write("q.md", std::string("[c](<w\0.md>)\n", 14));
    auto unrewritten = move("w" + fffd + ".md", "v.md");
    ASSERT_TRUE(unrewritten) << unrewritten.error().message();
    EXPECT_EQ(plan_text(*unrewritten), "q.md:1 markdown w" + fffd + ".md -> not rewritten");
    // The plan has an entry here, yet no text was changed, so the flag stays false. Links that
    // cannot be located do not hold up the move.
    EXPECT_FALSE(unrewritten->link_rewrites_applied);
    EXPECT_TRUE(exists("v.md"));
}

TEST_F(RewriteTest, InvalidUtf8IsKeptOutsideTheRewrittenLink)
{
    m_workspace.write("t.md", "x\n");
    // Broken sequences lie before, between and after the links. In decoded text each turns into a
    // three-byte replacement character, so offsets there drift from the raw ones, and an edit at
    // an unmapped offset would cut into the wrong bytes.
    std::string text = "\xFF\xFE bad \xC3 [[t]] \xE2\x82 [l](t.md) end\x80\n";
    m_workspace.write("r.md", text);
    // Moving into a folder shows the difference between the forms: the bare wiki link needs the
    // name u, the Markdown link the path dir/u.md.
    ASSERT_TRUE(move("t.md", "dir/u.md"));
    EXPECT_EQ(m_workspace.read("r.md"), "\xFF\xFE bad \xC3 [[u|t]] \xE2\x82 [l](dir/u.md) end\x80\n");
}

TEST_F(RewriteTest, WithoutRewritesNoIndexIsBuilt)
{
    m_workspace.write("t.md", "x\n");
    m_workspace.write("r.md", "[[t]]\n");
    // This is one byte more than 2 MiB, enough to leave an index of the workspace incomplete.
    m_workspace.write("huge.md", std::string(2097153, 'x'));
    // Neither rewriting nor a plan is asked for, and apply is off. The result is not marked as
    // truncated in spite of the oversized file, which shows that the workspace was not indexed.
    auto plain = move("t.md", "u.md", false, false, false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->rewrite_plan.empty());
    EXPECT_FALSE(plain->rewrite_plan_truncated);

    // Asking for the plan only reports it (truncated by the oversized
    // file), and the move goes ahead without touching links.
    auto planned = move("t.md", "u.md", true, false, true);
    ASSERT_TRUE(planned) << planned.error().message();
    EXPECT_EQ(planned->rewrite_plan.size(), 1u);
    EXPECT_TRUE(planned->rewrite_plan_truncated);
    EXPECT_FALSE(planned->link_rewrites_applied);
    EXPECT_EQ(m_workspace.read("r.md"), "[[t]]\n");
    EXPECT_TRUE(exists("u.md"));

    // A truncated plan may lack links, so with rewriting on the move is refused as a whole,
    // whereas above the same state was merely reported.
    auto refused = move("u.md", "v.md", true, true);
    EXPECT_EQ(refused.error().message(), "the link rewrite plan was truncated; no files were changed. Narrow the workspace or move without automatic rewrites");
    EXPECT_TRUE(exists("u.md"));
}

TEST_F(RewriteTest, PlanOnlyChangesNothingAndEmptyPlanAppliesWithoutFlag)
{
    m_workspace.write("t.md", "x\n");
    m_workspace.write("r.md", "[[t]]\n");
    auto plan = move("t.md", "u.md", false, true);
    ASSERT_TRUE(plan);
    // With apply off the result still carries the full plan, while the files stay as they were.
    EXPECT_FALSE(plan->applied);
    EXPECT_EQ(plan_text(*plan), "r.md:1 wiki t -> u");
    EXPECT_TRUE(exists("t.md"));
    EXPECT_EQ(m_workspace.read("r.md"), "[[t]]\n");

    m_workspace.write("lonely.md", "nobody links here\n");
    auto empty = move("lonely.md", "still-lonely.md", true, true);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->applied);
    // The move itself was applied; this flag speaks of rewritten links alone, and there were none.
    EXPECT_FALSE(empty->link_rewrites_applied);
}

TEST_F(RewriteTest, EntryCapTruncatesThePlan)
{
    m_workspace.write("t.md", "x\n");
    // A document keeps at most 1,024 links of each kind untruncated, so two
    // such documents fill the plan exactly.
    std::string links;
    // Each line gives one wiki and one Markdown link, so a document has 2,048 links and the two
    // together 4,096.
    for (int i = 0; i < 1024; ++i)
        links += "[[t]] [x](t.md)\n";
    m_workspace.write("a.md", links);
    m_workspace.write("b.md", links);
    auto exact = move("t.md", "u.md", false, true);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->rewrite_plan.size(), 4096u);
    EXPECT_FALSE(exact->rewrite_plan_truncated);

    // Links elsewhere add no rewrite: the plan is still whole.
    m_workspace.write("c.md", "links elsewhere\n[[other]]\n");
    auto whole = move("t.md", "u.md", false, true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rewrite_plan.size(), 4096u);
    EXPECT_FALSE(whole->rewrite_plan_truncated);

    // This link would be entry 4,097. It is left out and the flag is set; a request without apply
    // still succeeds.
    m_workspace.write("d.md", "one more\n[[t]]\n");
    auto over = move("t.md", "u.md", false, true);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->rewrite_plan.size(), 4096u);
    EXPECT_TRUE(over->rewrite_plan_truncated);
}

TEST_F(RewriteTest, DocumentEditedAfterPlanningStopsTheMove)
{
    m_workspace.write("t.md", "x\n");
    m_workspace.write("r.md", "[[t]]\n");
    // Validation, planning and applying are called one by one here, so that a file can change in
    // between. The public entry would plan again instead of returning this error.
    auto endpoints = validate_move(m_workspace.root(), "t.md", "u.md").value();
    auto plan = plan_link_rewrites(endpoints).value();
    m_workspace.write("r.md", "[[t]] edited\n");
    // Applying compares the documents with the text the plan was made from before it touches
    // anything, so the source is still in place after the error.
    auto applied = apply_move_plan(endpoints.source, endpoints.destination, plan, atomic_document_replacer());
    EXPECT_EQ(applied.error().message(), m_workspace.path("r.md") + " changed while its link rewrite was being planned");
    EXPECT_TRUE(exists("t.md"));
    EXPECT_FALSE(exists("u.md"));

    // Putting back the planned text of the linking note leaves the source as the one thing that
    // differs.
    m_workspace.write("r.md", "[[t]]\n");
    m_workspace.write("t.md", "changed\n");
    // Gives the plan a text for the source to be checked against; the file on disk now reads
    // "changed".
    plan.moved_text = "x\n";
    EXPECT_EQ(apply_move_plan(endpoints.source, endpoints.destination, plan, atomic_document_replacer()).error().message(),
        "the source changed while its link rewrite was being planned");
}

TEST_F(RewriteTest, FailedWriteRollsEverythingBack)
{
    // The link to itself makes the moved note a rewritten document too, so the rollback has to
    // restore its text as well as its place.
    m_workspace.write("t.md", "[self](t.md)\n");
    m_workspace.write("a.md", "[[t]]\n");
    m_workspace.write("b.md", "[[t]]\n");
    auto failing = [&](std::string_view path, std::string_view bytes) -> brin::support::Result<void> {
        static int calls = 0;
        // The counter is reached only when the path is b.md, so its first write fails and a later
        // one, such as a restoring write, goes through.
        if (path == m_workspace.path("b.md") && calls++ == 0)
            return brin::support::Error("disk full");
        return atomic_document_replacer()(path, bytes);
    };
    auto result = plan_move_with_link_rewrites({ "move", m_workspace.root(), "t.md", "d/u.md", true, true, std::nullopt }, failing);
    EXPECT_EQ(result.error().message(), "link rewrite failed and the move was rolled back: disk full");
    EXPECT_EQ(m_workspace.read("a.md"), "[[t]]\n");
    EXPECT_EQ(m_workspace.read("b.md"), "[[t]]\n");
    EXPECT_EQ(m_workspace.read("t.md"), "[self](t.md)\n");
    EXPECT_FALSE(exists("d/u.md"));

    // Every failed restoring step is named.
    auto broken = [&](std::string_view path, std::string_view bytes) -> brin::support::Result<void> {
        // Writes to b.md fail every time, those of the rollback included. The message therefore
        // holds the same reason twice: once as the cause and once as a rollback error.
        if (path == m_workspace.path("b.md"))
            return brin::support::Error("read-only");
        return atomic_document_replacer()(path, bytes);
    };
    auto partial = plan_move_with_link_rewrites({ "move", m_workspace.root(), "t.md", "d/u.md", true, true, std::nullopt }, broken);
    EXPECT_EQ(partial.error().message(), "link rewrite failed (read-only); rollback also had errors: read-only");
}

TEST_F(RewriteTest, RewrittenDocumentsKeepTheirPreviousTextAsAVersion)
{
    m_workspace.write("t.md", "x\n");
    m_workspace.write("r.md", "[[t]]\n");
    ASSERT_TRUE(move("t.md", "u.md"));
    bool found = false;
    // The names of the stored files are not assumed: the whole data folder is searched by
    // extension.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_data.root()))
        if (entry.path().extension() == ".snapshot") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), {});
            // The leading line break asks for the old text to follow a line of something else in
            // the stored file, so the comparison is made at the end and not on the whole content.
            found = found || content.ends_with("\n[[t]]\n");
        }
    EXPECT_TRUE(found);
}

TEST_F(RewriteTest, WikiLinksAreNotRewrittenToANameTheyCannotCarry)
{
    struct Case {
        std::string to;  // destination below the root
        std::string linker;
        std::string refused;  // "" when the rewrite is applied
    };
    const std::string refusal = "wiki links cannot name the note by its new name, which holds \"#\", \"|\", \"^\", \"[\" or \"]\"; "
                                "no files were changed. Rename or move without automatic rewrites";
    // These are characters with a meaning of their own inside wiki brackets, such as "#" before a
    // heading or "|" before a label. A new name with one of them would be read as something else.
    const std::vector<Case> cases = {
        { "C# Notes.md", "[[t]]\n", refusal },
        { "a|b.md", "[[t#Part]]\n", refusal },
        { "x^y.md", "[[t]]\n", refusal },
        { "[x].md", "[[t]]\n", refusal },
        // By name a link needs only the new name, by path the whole of it.
        { "C#/t2.md", "[[t]]\n", "" },
        { "C#/t2.md", "[[./t]]\n", refusal },
        // Markdown links are percent-encoded and carry any name.
        { "C# Notes.md", "[a](t.md#Part)\n", "" },
        { "u.md", "[[t#Part|label]]\n", "" },
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(m_workspace.root());
        m_workspace.write("t.md", "x\n");
        m_workspace.write("r.md", c.linker);
        auto planned = move("t.md", c.to, false, true);
        ASSERT_TRUE(planned) << planned.error().message();
        // Planning lists the rewrite even where applying it will be refused, so a preview still
        // shows the link concerned.
        EXPECT_EQ(planned->rewrite_plan.size(), 1u) << c.to << " " << c.linker;
        auto applied = move("t.md", c.to);
        EXPECT_EQ(applied ? "" : applied.error().message(), c.refused) << c.to << " " << c.linker;
        // In these cases the note has been moved, and the checks for an untouched workspace do not
        // apply.
        if (c.refused.empty())
            continue;
        EXPECT_EQ(m_workspace.read("r.md"), c.linker);
        EXPECT_TRUE(exists("t.md"));
        // Without link updates the rename goes ahead.
        EXPECT_TRUE(move("t.md", c.to, true, false)) << c.to;
        EXPECT_EQ(m_workspace.read("r.md"), c.linker);
    }
}

TEST_F(RewriteTest, VersionHistoryFollowsTheMovedDocument)
{
    struct Case {
        std::string operation;
        std::string to;  // the new name of a rename, else the destination
        bool rewrite;
    };
    const std::vector<Case> cases = {
        { "rename", "u.md", false },
        { "rename", "u.md", true },
        { "move", "d/u.md", false },
        { "move", "d/u.md", true },
    };
    // The root depends on the data folder set in SetUp, so it has to be asked for inside the test.
    // The path stays the same for all cases, although the folder's content is cleared.
    auto history_root = brin::history::version_history_root().value();
    for (const auto& c : cases) {
        std::filesystem::remove_all(m_workspace.root());
        // Versions from the case before would be counted along with the new one.
        std::filesystem::remove_all(m_data.root());
        m_workspace.write("r.md", "[[t]]\n");
        auto source = m_workspace.write("t.md", "first\n");
        // Saving over "first" stores it as the single version whose move is followed below.
        ASSERT_TRUE(brin::history::write_text_atomic(history_root, source, "second\n"));
        // For a rename "to" is a file name and for a move a path from the root. The note lies at
        // the root, so the checks can treat both as the same relative path.
        auto result = c.operation == "rename" ? rename_workspace_file_worker(m_workspace.root(), "t.md", c.to, true, c.rewrite, std::nullopt)
                                              : move("t.md", c.to, true, c.rewrite);
        ASSERT_TRUE(result) << result.error().message();
        auto versions = brin::history::list_document_versions(history_root, m_workspace.path(c.to), std::nullopt);
        ASSERT_TRUE(versions) << versions.error().message();
        // Exactly one version at the new path shows that the history came along and that the move
        // added none of its own.
        EXPECT_EQ(versions->size(), 1u) << c.operation << " " << c.rewrite;
        EXPECT_TRUE(brin::history::list_document_versions(history_root, source, std::nullopt)->empty()) << c.operation << " " << c.rewrite;
    }
}

TEST_F(RewriteTest, FailedHistoryMoveRollsTheMoveBack)
{
    m_workspace.write("r.md", "[[t]]\n");
    auto source = m_workspace.write("t.md", "first\n");
    auto history_root = brin::history::version_history_root().value();
    ASSERT_TRUE(brin::history::write_text_atomic(history_root, source, "second\n"));
    // A file where the destination's history folder belongs.
    std::ofstream(brin::history::document_history_dir(history_root, m_workspace.path("u.md"))) << "in the way";
    // The history has to be restored with and without link rewrites. Both rounds can use the same
    // files, since the first must leave them as it found them.
    for (bool rewrite : { false, true }) {
        auto result = rename_workspace_file_worker(m_workspace.root(), "t.md", "u.md", true, rewrite, std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(),
            "the document's version history could not be moved and the move was rolled back: destination version history is not a safe directory");
        EXPECT_EQ(m_workspace.read("t.md"), "second\n");
        EXPECT_EQ(m_workspace.read("r.md"), "[[t]]\n");
        EXPECT_FALSE(exists("u.md"));
        // The version is still listed under the old path, so a refused rename does not cost the
        // note its history.
        EXPECT_EQ(brin::history::list_document_versions(history_root, source, std::nullopt)->size(), 1u);
    }
}

TEST_F(RewriteTest, RenameNameChecks)
{
    m_workspace.write("a.md", "x\n");
    // With apply off a.md stays in place, so many names can be tried one after another. An
    // accepted name gives "ok", any other the error text.
    auto rename = [&](const std::string& name) {
        auto result = rename_workspace_file_worker(m_workspace.root(), "a.md", name, false, false, std::nullopt);
        return result ? std::string("ok") : result.error().message();
    };
    const std::string bad = "new name must be a single valid Markdown filename";
    // 252 characters and ".md" make 255, the longest name accepted; one more, in the list below,
    // is refused.
    EXPECT_EQ(rename(std::string(252, 'n') + ".md"), "ok");
    for (std::string name : { std::string(253, 'n') + ".md", std::string("a/b.md"), std::string("."), std::string(".."), std::string("/b.md"), std::string() })
        EXPECT_EQ(rename(name), bad) << name;
    // A single trailing slash does not count as a second path part.
    EXPECT_EQ(rename("b.md/"), "ok");
    EXPECT_EQ(rename("b.txt"), "destination must use a Markdown file extension");
    // A note's own current name is taken like any other existing file.
    EXPECT_EQ(rename("a.md"), "destination already exists");
}

TEST_F(RewriteTest, DuplicateCopiesWithoutRewrites)
{
    // The relative link would lead elsewhere from the copies folder, and the last byte is not
    // valid UTF-8. Both must arrive unchanged, since a duplicate is a plain copy of the bytes.
    m_workspace.write("t.md", "[n](n.md) \xFF\n");
    m_workspace.write("r.md", "[[t]]\n");
    auto commands = rewrite_commands();
    auto duplicate = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.name == "duplicate_workspace_file"; });
    ASSERT_NE(duplicate, commands.end());
    Json args = { { "root", m_workspace.root() }, { "sourceRelative", "t.md" }, { "destinationRelative", "copies/t.md" }, { "apply", true } };
    auto reply = duplicate->body(CommandArgs("duplicate_workspace_file", args));
    ASSERT_TRUE(reply) << reply.error().message();
    // Comparing the whole dump fixes the names and the order of the reply's fields, which a change
    // to the result type could alter unnoticed.
    EXPECT_EQ(reply.value().dump(), R"({"operation":"duplicate","sourcePath":")" + m_workspace.path("t.md") + R"(","destinationPath":")"
            + m_workspace.path("copies/t.md") + R"(","applied":true,"collisionChecked":true,"linkRewritesApplied":false,"rewritePlan":[],"rewritePlanTruncated":false})");
    EXPECT_EQ(m_workspace.read("copies/t.md"), "[n](n.md) \xFF\n");
    EXPECT_EQ(m_workspace.read("r.md"), "[[t]]\n");
    // The copy is the one document named as written; the source is only read.
    EXPECT_EQ(duplicate->written_documents(CommandArgs("duplicate_workspace_file", args)), std::vector<std::string> { m_workspace.path("copies/t.md") });
    // The same request again finds the copy made above and must not overwrite it.
    EXPECT_EQ(duplicate->body(CommandArgs("duplicate_workspace_file", args)).error().message(), "destination already exists");
}

// A move plans without any write order and takes the order of every
// document it writes only to apply; a rename that only asks for a plan
// writes nothing.
TEST_F(RewriteTest, MoveTakesTheWriteOrderOfTheDocumentsItWrites)
{
    m_workspace.write("t.md", "x\n");
    m_workspace.write("r.md", "[[t]]\n");
    auto commands = rewrite_commands();
    auto command = [&](const char* name) { return std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; }); };
    std::vector<std::vector<std::string>> ordered;
    // Notes which documents the command wants to write and then runs the step. The step has to be
    // called, because the applying is done inside it.
    auto record = [&](const std::vector<std::string>& documents, const std::function<void()>& step) {
        ordered.push_back(documents);
        step();
    };
    Json rename_args = { { "root", m_workspace.root() }, { "sourceRelative", "t.md" }, { "newName", "n.md" }, { "apply", false }, { "rewriteLinks", true } };
    ASSERT_TRUE(command("rename_workspace_file")->ordered_body(CommandArgs("rename_workspace_file", rename_args), record));
    // Nothing was recorded, so a request for a plan alone does not wait for other writers.
    EXPECT_TRUE(ordered.empty());
    // The command has no fixed list of written documents: which ones they are is known after
    // planning, and it passes them to the ordering function itself.
    EXPECT_FALSE(command("rename_workspace_file")->written_documents);

    Json args = { { "root", m_workspace.root() }, { "sourceRelative", "t.md" }, { "destinationRelative", "u.md" }, { "apply", true }, { "rewriteLinks", true }, { "planLinks", nullptr } };
    auto reply = command("move_workspace_file")->ordered_body(CommandArgs("move_workspace_file", args), record);
    ASSERT_TRUE(reply) << reply.error().message();
    // The source and destination come first, followed by the linking note. The list is given in a
    // single call, so one step covers all the writes.
    EXPECT_EQ(ordered, (std::vector<std::vector<std::string>> { { m_workspace.path("t.md"), m_workspace.path("u.md"), m_workspace.path("r.md") } }));
    EXPECT_EQ(reply.value()["rewritePlan"].dump(), R"([{"documentPath":")" + m_workspace.path("r.md") + R"(","line":1,"kind":"wiki","from":"t","to":"u"}])");
    EXPECT_EQ(reply.value()["linkRewritesApplied"], true);
}

// A document saved between the plan and the apply step is planned again,
// so the save is neither lost nor the move refused.
TEST_F(RewriteTest, SaveBetweenPlanAndApplyIsPlannedAgain)
{
    m_workspace.write("t.md", "x\n");
    m_workspace.write("r.md", "[[t]]\n");
    int turns = 0;
    // Takes the place of another writer that gets its turn first. Its first call changes r.md
    // after the plan was made and before the step runs; later calls just run the step.
    auto save_first = [&](const std::vector<std::string>&, const std::function<void()>& step) {
        if (turns++ == 0)
            m_workspace.write("r.md", "saved [[t]] and [[t|again]]\n");
        step();
    };
    auto result = plan_move_with_link_rewrites({ "move", m_workspace.root(), "t.md", "u.md", true, true, std::nullopt }, atomic_document_replacer(), save_first);
    ASSERT_TRUE(result) << result.error().message();
    // The first turn found the plan out of date and changed nothing; the second ran with a new
    // plan.
    EXPECT_EQ(turns, 2);
    // The link that came with the save is rewritten too, so the second plan was made from the
    // saved text.
    EXPECT_EQ(m_workspace.read("r.md"), "saved [[u|t]] and [[u|again]]\n");
    EXPECT_EQ(m_workspace.read("u.md"), "x\n");
}

} // namespace

/*
 * Tests renaming a document together with its version history. The file and its history folder
 * must move as one: when the history cannot follow, the file goes back to its old name. The cases
 * go from refused names and paths, which leave the document untouched, to a successful move, a
 * rollback and a link standing at the destination.
 */
#include "fs_fixture.h"

#include "history/saves.h"
#include "history/store.h"
#include "workspace/path_rules.h"

#include <unistd.h>

using namespace brin::history;

namespace {

class RenameDocumentTest : public brin::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = at("history");
        // The validated folder is kept because the rename's reply is compared with paths built
        // from it.
        folder = *brin::workspace::validate_workspace_root(mkdir("docs"));
        doc = write("docs/a.md", "A");
    }

    // Flattens success and failure into one string, so a table of cases can compare either with a
    // plain equality.
    std::string rename(const std::string& path, const std::string& name)
    {
        auto result = rename_document_file(root, path, name);
        return result ? brin::workspace::write_file_operation_result(*result) : "error: " + result.error().message();
    }

    std::string root, folder, doc;
};

TEST_F(RenameDocumentTest, NameAndPathChecks)
{
    const std::string bad_name = "error: new name must be a single valid document filename";
    // Each "é" is one character but two bytes. 252 of them and "x.md" make 256 characters, one too
    // many for the name check. Dropping the first two bytes removes one whole character, which
    // leaves 255 characters in 506 bytes.
    std::string wide;
    for (int i = 0; i < 252; ++i)
        wide += "\xC3\xA9";
    struct Case {
        std::string path, name, expected;
    };
    const Case cases[] = {
        { "docs/a.md", "", "error: document path must be absolute" },
        { doc, "sub/x.md", bad_name },
        { doc, "/x.md", bad_name },
        { doc, ".", bad_name },
        { doc, "..", bad_name },
        { doc, "", bad_name },
        { doc, wide + "x.md", bad_name },
        // 255 characters pass the name check; the file system then refuses the bytes.
        { doc, wide.substr(2) + "x.md", "error: cannot inspect destination: File name too long (os error 36)" },
        { doc, "b.markdown", "error: new name must keep the document extension" },
        { doc, "b", "error: new name must keep the document extension" },
        { doc, "a.md", "error: new name matches the current document name" },
        { at("docs/none.md"), "b.md", "error: document is unavailable: No such file or directory (os error 2)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rename(c.path, c.name), c.expected) << c.path << " -> " << c.name;

    // These cases need files that would disturb the table above, so they are set up after it.
    write("docs/taken.md", "other");
    EXPECT_EQ(rename(doc, "taken.md"), "error: destination already exists");
    ASSERT_EQ(symlink(doc.c_str(), at("docs/link.md").c_str()), 0);
    EXPECT_EQ(rename(at("docs/link.md"), "c.md"), "error: symbolic links cannot be renamed by this action");
    // One byte over the limit of 8388608.
    write("docs/big.md", std::string(8388609, 'x'));
    EXPECT_EQ(rename(at("docs/big.md"), "c.md"), "error: document exceeds the 8388608-byte mutation limit");
    EXPECT_EQ(read(doc), "A");
}

TEST_F(RenameDocumentTest, HistoryFollowsTheDocument)
{
    // This save keeps "A" as a version, so there is a history to move.
    ASSERT_TRUE(write_text_atomic(root, doc, "B"));
    // "b.MD" is accepted for "a.md", so the extension is compared without regard to case, and the
    // new name keeps the case it was given.
    EXPECT_EQ(rename(doc, std::string("b.MD")), R"({"operation":"rename","sourcePath":")" + folder + R"(/a.md","destinationPath":")" + folder + "/"
            + std::string("b.MD") + R"(","applied":true,"collisionChecked":true,"linkRewritesApplied":false,"rewritePlan":[],"rewritePlanTruncated":false})");
    auto moved = list_history_versions(root, folder + "/" + std::string("b.MD"));
    ASSERT_EQ(moved->size(), 1u);
    // The old path must end with no versions, which shows that the history was moved and not
    // copied.
    EXPECT_TRUE(list_history_versions(root, doc)->empty());
    EXPECT_EQ(read(folder + "/" + std::string("b.MD")), "B");
}

TEST_F(RenameDocumentTest, FailedHistoryMoveUndoesTheRename)
{
    ASSERT_TRUE(write_text_atomic(root, doc, "B"));
    // A plain file takes the name of the destination's history folder, so the document itself can
    // be renamed but its history cannot follow.
    write("history/" + std::filesystem::path(document_history_dir(root, folder + "/b.MD")).filename().string(), "in the way");
    EXPECT_EQ(rename(doc, "b.MD"),
        "error: document rename was rolled back because its version history could not be moved: destination version history is not a safe directory");
    EXPECT_EQ(read(doc), "B");
    EXPECT_FALSE(exists(at("docs/b.MD")));
    // The rollback covers the history too: the version is still found under the old path.
    EXPECT_EQ(list_history_versions(root, doc)->size(), 1u);
}

TEST_F(RenameDocumentTest, LinkToTheDocumentIsReplacedByIt)
{
    // The link resolves to the very document being renamed, so it does not count as an existing
    // destination the way "taken.md" does above.
    ASSERT_EQ(symlink("a.md", at("docs/alias.md").c_str()), 0);
    EXPECT_NE(rename(doc, "alias.md").find(R"("applied":true)"), std::string::npos);
    EXPECT_EQ(read(at("docs/alias.md")), "A");
    EXPECT_FALSE(exists(doc));
}

} // namespace

/*
 * Exercises creating Markdown files and saving assets beside a document, in a real temporary
 * folder. For files, create() turns either outcome into one string, the result's JSON or "error: "
 * and the message, so a test can compare it directly. The asset tests call save_asset themselves
 * and check the relative path it returns as well as what reached the disk.
 */
#include "fs_fixture.h"

#include "workspace/asset.h"
#include "workspace/create_file.h"
#include "workspace/path_rules.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace brin::workspace;

namespace {

class CreateFileTest : public brin::testing::TempFolderTest {
protected:
    std::string create(const std::string& relative, std::optional<std::string> contents, bool apply)
    {
        auto result = create_workspace_file(at(), relative, contents, apply);
        return result ? write_file_operation_result(*result) : "error: " + result.error().message();
    }
};

TEST_F(CreateFileTest, PlanTouchesNothingAndApplyCreates)
{
    // The answer names the destination under the validated root, which may be spelled differently
    // from the fixture's own path.
    auto root = *validate_workspace_root(at());
    auto expected = R"({"operation":"create","destinationPath":")" + root
        + R"(/new/deep/a.md","applied":false,"collisionChecked":true,"linkRewritesApplied":false,"rewritePlan":[],"rewritePlanTruncated":false})";
    EXPECT_EQ(create("new/deep/a.md", "text", false), expected);
    EXPECT_FALSE(exists(at("new")));
    // The first "false" in the text is the value of "applied". Changing only that one states that
    // a plan and its execution otherwise give the same answer.
    expected.replace(expected.find("false"), 5, "true");
    EXPECT_EQ(create("new/deep/a.md", "text", true), expected);
    EXPECT_EQ(read(at("new/deep/a.md")), "text");

    EXPECT_EQ(create("empty.md", std::nullopt, true).find("error"), std::string::npos);
    EXPECT_EQ(read(at("empty.md")), "");
}

// A new note is its owner's alone under the usual umask, and so it stays
// through its saves.
TEST_F(CreateFileTest, ANewNoteIsReadableByItsOwnerOnly)
{
    // The umask belongs to the whole process, so it is put back before any check. Under 022 a file
    // created with the common mode 0666 would end up as 0644, so 0600 shows that the narrower mode
    // was asked for.
    auto former = umask(022);
    auto created = create("private.md", "text", true);
    umask(former);
    EXPECT_EQ(created.find("error"), std::string::npos) << created;
    EXPECT_EQ(mode_of(at("private.md")), 0600u);
}

TEST_F(CreateFileTest, RefusalsAndTheMutationLimit)
{
    write("taken.md", "x");
    mkdir("folder.md");
    // The link's target does not exist, so a check that follows links would take the name to be
    // free.
    ASSERT_EQ(symlink("nowhere", at("dangling.md").c_str()), 0);
    for (const char* name : { "taken.md", "folder.md", "dangling.md" })
        EXPECT_EQ(create(name, "y", true), "error: destination already exists") << name;
    EXPECT_EQ(create("notes.txt", "y", true), "error: destination must use a Markdown file extension");
    // The limit itself is allowed and one byte more is not. The oversized text is refused even
    // when only planning.
    EXPECT_EQ(create("over.md", std::string(mutation_limit + 1, 'x'), false), "error: new document exceeds the 8388608-byte mutation limit");
    EXPECT_EQ(create("exact.md", std::string(mutation_limit, 'x'), true).find("error"), std::string::npos);
    EXPECT_EQ(read(at("taken.md")), "x");
}

class AssetTest : public brin::testing::TempFolderTest { };

TEST_F(AssetTest, NamesAreSanitisedAndNeverReused)
{
    auto doc = write("doc.md", "x");
    struct Case {
        std::string name, result;
    };
    // The cases share one folder and run in order, so each depends on the names taken before it.
    // In "My Photo (1).PNG" the space and both parentheses each become an underscore, and a repeat
    // gets -1, then -2, before the last extension. A slash is replaced too, so a name can't choose
    // a subfolder.
    const Case cases[] = {
        { "My Photo (1).PNG", "assets/My_Photo__1_.PNG" },
        { "My Photo (1).PNG", "assets/My_Photo__1_-1.PNG" },
        { "My Photo (1).PNG", "assets/My_Photo__1_-2.PNG" },
        { "", "assets/image.png" },
        { "", "assets/image-1.png" },
        { "notes/figure.png", "assets/notes_figure.png" },
        { "scan.final.png", "assets/scan.final.png" },
        { "scan.final.png", "assets/scan.final-1.png" },
        { "Caf\xC3\xA9_\xE5\x90\x8D.png", "assets/Caf\xC3\xA9_\xE5\x90\x8D.png" },
        { "..", "assets/image-1" },
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each save writes a different byte, counting from 0, so the check after the loop would
        // notice if a later save had replaced the first file.
        auto saved = save_asset(doc, c.name, { static_cast<std::uint8_t>(index++) });
        ASSERT_TRUE(saved) << c.name << ": " << saved.error().message();
        EXPECT_EQ(*saved, c.result) << c.name;
    }
    EXPECT_EQ(read(at("assets/My_Photo__1_.PNG")), std::string(1, '\0')) << "the first asset is left as it was";
}

TEST_F(AssetTest, NeverWritesThroughLinksOrOutsideTheFolder)
{
    auto doc = write("doc.md", "x");
    mkdir("elsewhere");
    // Here the assets folder is itself a link to another folder, and the save must fail instead of
    // writing there.
    ASSERT_EQ(symlink(at("elsewhere").c_str(), at("assets").c_str()), 0);
    auto through_link = save_asset(doc, "a.png", { 1 });
    EXPECT_FALSE(through_link);
    EXPECT_TRUE(std::filesystem::is_empty(at("elsewhere")));

    auto other = write("other/doc.md", "x");
    mkdir("other/assets");
    // Creating a.png by following this link would make target.png in the other folder, so the name
    // counts as taken and the suffix -1 is used.
    ASSERT_EQ(symlink(at("elsewhere/target.png").c_str(), at("other/assets/a.png").c_str()), 0);
    EXPECT_EQ(*save_asset(other, "a.png", { 1 }), "assets/a-1.png") << "a dangling link keeps its name taken";
    EXPECT_TRUE(std::filesystem::is_empty(at("elsewhere")));

    auto third = write("third/doc.md", "x");
    write("third/assets", "a file");
    // A plain file occupies the name of the assets folder, so the folder can't be made and the
    // system's error is passed on.
    EXPECT_EQ(save_asset(third, "a.png", { 1 }).error().message(), "File exists (os error 17)");
    EXPECT_EQ(save_asset(at("missing/doc.md"), "a.png", { 1 }).error().message(),
        "document folder is unavailable: No such file or directory (os error 2)");
}

} // namespace

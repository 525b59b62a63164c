/*
 * Pins down which paths the workspace accepts and the exact error for the ones it refuses. The
 * fixture tests build files, folders and links in a temporary folder, then run tables of input and
 * expected text through outcome(), which makes values and errors comparable as strings. They
 * follow a path from the root check through the relative path rules to destinations, source
 * documents and the overwrite guard. The last tests cover the text helpers for comparing,
 * splitting and joining paths and need no folder.
 */
#include "fs_fixture.h"

#include "workspace/path_rules.h"
#include "workspace/path_text.h"

#include <unistd.h>

using namespace brin::workspace;

namespace {

// Turns a result into one comparable text: the value, or "error: " + message.
template<typename T>
std::string outcome(const brin::support::Result<T>& result)
{
    if (!result)
        return "error: " + result.error().message();
    // A void result has no value to return as text, so that branch must be left out at compile
    // time; a plain if would not compile.
    if constexpr (std::is_void_v<T>)
        return "ok";
    else
        return *result;
}

// Builds inputs of an exact length in characters, whatever the byte length of the piece. Zero
// times gives an empty string.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

class PathRulesTest : public brin::testing::TempFolderTest {
protected:
    // The base SetUp must come first, since it makes the folder that at() names. The root is kept
    // in its validated form, with links resolved, because the expected paths are built from it.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = *validate_workspace_root(at());
    }
    std::string root;
};

TEST_F(PathRulesTest, WorkspaceRootChecks)
{
    write("file.md", "x");
    mkdir("real");
    ASSERT_EQ(symlink(at("real").c_str(), at("link").c_str()), 0);

    // A link to a folder is accepted as a root, but the answer is the folder it leads to.
    EXPECT_EQ(outcome(validate_workspace_root(at("link"))), root + "/real");
    EXPECT_EQ(outcome(validate_workspace_root(at("file.md"))), "error: workspace root is not a directory");
    EXPECT_EQ(outcome(validate_workspace_root(at("missing"))), "error: invalid workspace root: No such file or directory (os error 2)");
    EXPECT_EQ(outcome(validate_workspace_root("")), "error: workspace root is empty or too long");
    // Characters count, not bytes: 4,096 two-byte characters pass the length check.
    auto longest = "/" + repeat("\xC3\xA9", 4095);
    // The slash and 4095 letters make 4096 characters in 8191 bytes. No such folder exists, so the
    // call still fails; what matters is that it fails for another reason than length.
    EXPECT_NE(outcome(validate_workspace_root(longest)), "error: workspace root is empty or too long");
    // One more character makes 4097, just past the limit.
    EXPECT_EQ(outcome(validate_workspace_root(longest + "x")), "error: workspace root is empty or too long");
}

TEST_F(PathRulesTest, RelativePathRules)
{
    const std::string normal = "error: workspace path must be a normal path below the selected root";
    struct Case {
        std::string relative, expected;
    };
    // A "." inside the path is dropped, yet a leading "./" is refused, and so is any "..", even in
    // "a/../b.md", which would stay inside. An absolute path is accepted when it lies below the
    // root, but the root itself is not. The row with root + "x/a.md" shares the root's text
    // without being below it, so a plain prefix comparison would wrongly let it in. The NUL row
    // gives its length of 6, as the literal would otherwise end after "a".
    const Case cases[] = {
        { "notes/a.md", root + "/notes/a.md" },
        { "notes//a.md/", root + "/notes/a.md" },
        { "a/./b.md", root + "/a/b.md" },
        { "./a.md", normal },
        { "../a.md", normal },
        { "a/../b.md", normal },
        { ".", normal },
        { root + "/notes/a.md", root + "/notes/a.md" },
        { root, normal },
        { root + "/", normal },
        { root + "x/a.md", "error: workspace path is outside the selected root" },
        { "/elsewhere/a.md", "error: workspace path is outside the selected root" },
        { "", "error: workspace path is empty or too long" },
        { repeat("\xE5\x90\x8D", 4097), "error: workspace path is empty or too long" },
        { std::string("a\0b.md", 6), "error: path contains a NUL character" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(validate_relative_path(root, c.relative)), c.expected) << c.relative;
}

TEST_F(PathRulesTest, DestinationResolution)
{
    write("taken.md", "x");
    mkdir("inside");
    // The link leads nowhere, so a check that followed it would find nothing and call the name
    // free.
    ASSERT_EQ(symlink("nowhere.md", at("dangling.md").c_str()), 0);
    ASSERT_EQ(symlink(at("inside").c_str(), at("linked").c_str()), 0);
    struct Case {
        std::string relative, expected;
    };
    // The extension is matched without regard to case, and several missing folders in a row are
    // fine, because only the nearest existing ancestor is examined.
    const Case cases[] = {
        { "new.md", root + "/new.md" },
        { "UPPER.MD", root + "/UPPER.MD" },
        { "one/two/three/deep.md", root + "/one/two/three/deep.md" },
        { "plain.txt", "error: destination must use a Markdown file extension" },
        { "taken.md", "error: destination already exists" },
        { "dangling.md", "error: destination already exists" },
        // The nearest existing ancestor is a link, even one pointing inside.
        { "linked/new.md", "error: destination parent cannot pass through a symbolic link" },
        { "../out.md", "error: workspace path must be a normal path below the selected root" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(resolve_destination(root, c.relative)), c.expected) << c.relative;
    EXPECT_FALSE(exists(at("one"))) << "resolving creates no folder";
}

TEST_F(PathRulesTest, EnsureDestinationFolderCreatesAndRechecks)
{
    // Resolving and creating are separate steps, and the destination can be taken between them.
    auto destination = *resolve_destination(root, "a/b/c.md");
    EXPECT_EQ(outcome(ensure_destination_folder(root, destination)), "ok");
    EXPECT_TRUE(std::filesystem::is_directory(at("a/b")));
    // Plays a file that appears after the path was resolved. The second call must notice it even
    // though the folders are already there.
    write("a/b/c.md", "late");
    EXPECT_EQ(outcome(ensure_destination_folder(root, destination)), "error: destination already exists");
}

TEST_F(PathRulesTest, SourceDocumentChecks)
{
    // The limit is inclusive: 8388608 bytes pass and 8388609 fail.
    write("exact.md", std::string(mutation_limit, 'x'));
    write("over.md", std::string(mutation_limit + 1, 'x'));
    write("plain.txt", "x");
    // The name ends in .md, so the refusal must come from it being a folder.
    mkdir("folder.md");
    write("real.md", "x");
    // The link leads to a valid document in the same folder, which shows that links are refused as
    // such and not for where they point.
    ASSERT_EQ(symlink(at("real.md").c_str(), at("link.md").c_str()), 0);
    struct Case {
        std::string relative, expected;
    };
    const Case cases[] = {
        { "exact.md", root + "/exact.md" },
        { "over.md", "error: workspace file exceeds the 8388608-byte mutation limit" },
        { "plain.txt", "error: workspace file must be an existing Markdown document" },
        { "folder.md", "error: workspace file must be an existing Markdown document" },
        { "link.md", "error: symbolic links cannot be changed by workspace file operations" },
        { "missing.md", "error: workspace file is unavailable: No such file or directory (os error 2)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(check_source_document(root, c.relative)), c.expected) << c.relative;
}

TEST_F(PathRulesTest, DocumentGuard)
{
    write("doc.md", "x");
    mkdir("folder");
    ASSERT_EQ(symlink(at("doc.md").c_str(), at("link.md").c_str()), 0);
    // This link leads back to the root, so a document reached through it must come out under the
    // root's own path.
    ASSERT_EQ(symlink(root.c_str(), at("rootlink").c_str()), 0);
    struct Case {
        std::string path, expected;
    };
    // Links in the folder part are resolved, while a link as the last component is refused. The
    // file itself may be missing, as with new.md, but its folder must exist. The long row is a
    // slash and 4096 letters, 4097 characters in all.
    const Case cases[] = {
        { at("doc.md"), root + "/doc.md" },
        { at("rootlink/doc.md"), root + "/doc.md" },
        { at("rootlink/new.md"), root + "/new.md" },
        { at("folder"), "error: document path is not a regular file" },
        { at("link.md"), "error: symbolic-link documents cannot be overwritten" },
        { at("missing/new.md"), "error: document folder is unavailable: No such file or directory (os error 2)" },
        { "bare-name-that-does-not-exist.md", "error: document has no parent folder" },
        { "", "error: document path is empty or too long" },
        { "/" + repeat("x", 4096), "error: document path is empty or too long" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(guard_document_path(c.path)), c.expected) << c.path;
}

TEST(PathTextTest, SamePathComparesComponents)
{
    struct Case {
        std::string a, b;
        bool same;
    };
    // Repeated slashes, an inner "." and a trailing slash make no difference. A leading "./",
    // letter case and the root slash do, and ".." is not worked out, so "/w/x/../a" differs from
    // "/w/a".
    const Case cases[] = {
        { "/w//a/./b/", "/w/a/b", true },
        { "a", "./a", false },
        { "/w/A.md", "/w/a.md", false },
        { "/w/x/../a", "/w/a", false },
        { "w/a", "/w/a", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(PathTextTest, MarkdownExtensions)
{
    for (const char* yes : { "notes/a.MD", "b.markdown", "c.mdown", "d.Mkd", "..x.md" })
        EXPECT_TRUE(is_markdown_document(yes)) << yes;
    // ".md" alone is a hidden name without an extension, "a.md/.." ends in a component that is no
    // file name, and the last one ends in a byte that is not valid UTF-8.
    for (const char* no : { "c.txt", "README", "name.", ".md", "a.md/..", "x.m\xFF" })
        EXPECT_FALSE(is_markdown_document(no)) << no;
}

TEST(PathTextTest, ParentsNamesAndJoinedComponents)
{
    // An empty parent means a bare name; nullopt means there is no parent at all, as for "/".
    // Callers must keep the two apart.
    EXPECT_EQ(parent_of("a.md"), "");
    EXPECT_EQ(parent_of("/a.md"), "/");
    EXPECT_EQ(parent_of("/"), std::nullopt);
    EXPECT_EQ(file_name_of("/w/a.md/"), "a.md");
    EXPECT_EQ(file_name_of("/w/.."), std::nullopt);
    // Joining drops the root slash, doubled slashes and an inner ".", but keeps a leading "." and
    // "..". Bytes that are not UTF-8 turn into U+FFFD.
    EXPECT_EQ(join_path_components("/w//a/./b.md"), "w/a/b.md");
    EXPECT_EQ(join_path_components("./a/../b"), "./a/../b");
    EXPECT_EQ(join_path_components("/"), "");
    EXPECT_EQ(join_path_components("a/\xFF.md"), "a/\xEF\xBF\xBD.md");
}

} // namespace

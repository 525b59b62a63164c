/*
 * Builds small folder trees on disk, walks them with walk_document_tree and checks the order,
 * filtering, depth, link handling and entry cap of the result. Expected shapes are mostly compared
 * as one string from picture(), which flattens the nodes recursively, while tree_reply_text is
 * checked for the JSON made from the same walk. Files and links have to be in place before the
 * walk is called.
 */
#include "fs_fixture.h"

#include "workspace/tree.h"

#include <unistd.h>

using namespace brin::workspace;

namespace {

class TreeTest : public brin::testing::TempFolderTest { };

// "name(children…)" for folders, "name" for documents, in tree order; a
// link not entered ends in "@", a folder reached through a link in "~".
std::string picture(const std::vector<TreeNode>& nodes)
{
    std::string out;
    for (const auto& node : nodes) {
        if (!out.empty())
            out += " ";
        out += node.name;
        if (node.type == "link")
            out += "@";
        if (node.link)
            out += "~";
        // A folder whose child list is present but empty would print as "name()", so one kept
        // without documents shows up in a comparison.
        if (node.children)
            out += "(" + picture(*node.children) + ")";
    }
    return out;
}

TEST_F(TreeTest, FoldersFirstThenCaseInsensitiveNames)
{
    for (const char* name : { "b.md", "a.md", "\xC3\x84.md", "A.md", "archive.md", "Archive/x.md" })
        write(name, "x");
    auto nodes = walk_document_tree(at()).nodes;
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0].name, "Archive");
    EXPECT_EQ(nodes[5].name, "\xC3\x84.md") << "Ä lower-cases above every ASCII letter";
    // A.md and a.md are equal after lower-casing and keep the listing order.
    std::vector<std::string> middle { nodes[1].name, nodes[2].name, nodes[3].name, nodes[4].name };
    // Both orders of the equal pair pass because a directory listing has no fixed order.
    EXPECT_TRUE((middle == std::vector<std::string> { "a.md", "A.md", "archive.md", "b.md" })
        || (middle == std::vector<std::string> { "A.md", "a.md", "archive.md", "b.md" }))
        << picture(nodes);
}

TEST_F(TreeTest, SkipsHiddenBuildAndUnsupportedEntries)
{
    // Skipped folder names match whole and by case, so Target and node_modules2 stay; document
    // extensions match in any case. Folders left with no document, such as only-pdf and nested,
    // vanish too.
    for (const char* name : { ".git/x.md", ".cache/y.md", "target/t.md", "node_modules/n.md", "Target/t.md",
             "node_modules2/n.md", "README.MD", "notes.TXT", "notes.md~", "only-pdf/file.pdf", "nested/empty/.keep" })
        write(name, "x");
    mkdir("empty");
    EXPECT_EQ(picture(walk_document_tree(at()).nodes), "node_modules2(n.md) Target(t.md) notes.TXT README.MD");
}

TEST_F(TreeTest, DepthCapDropsTheDeepChain)
{
    write("1/2/3/4/5/6/six.md", "x");
    write("a/b/c/d/e/f/g/seven.md", "x");
    // Six nested folders are still listed, but g would be the seventh, so seven.md is not reached
    // and the emptied chain from a down goes with it.
    EXPECT_EQ(picture(walk_document_tree(at()).nodes), "1(2(3(4(5(6(six.md))))))");
}

TEST_F(TreeTest, PathsAndJson)
{
    write("real/doc.md", "x");
    auto with_slash = walk_document_tree(at() + "/");
    // A trailing slash on the root must not leak into node paths as a double slash.
    EXPECT_EQ(with_slash.nodes, walk_document_tree(at()).nodes);
    EXPECT_EQ(with_slash.nodes.at(0).children->at(0).path, at("real/doc.md"));
    EXPECT_EQ(tree_reply_text(with_slash).text, R"([{"type":"dir","name":"real","children":[{"type":"file","name":"doc.md"}]}])");
}

// A received folder with links back to itself would list its notes again
// below every link, link after link, down to the depth cap.
TEST_F(TreeTest, FolderLinksBackIntoTheFolderAreShownNotEntered)
{
    write("open/note.md", "x");
    write("open/sub/deep.md", "x");
    write("elsewhere/far.md", "x");
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ(symlink(".", at("open/l" + std::to_string(i)).c_str()), 0);
    // Link targets resolve from the link's own folder, so this one leads from sub back up to open.
    ASSERT_EQ(symlink("..", at("open/sub/up").c_str()), 0);
    ASSERT_EQ(symlink("../elsewhere", at("open/out").c_str()), 0);
    ASSERT_EQ(symlink("../open", at("elsewhere/back").c_str()), 0);
    ASSERT_EQ(symlink("loop", at("open/loop").c_str()), 0);
    auto tree = walk_document_tree(at("open"));
    // The link out is entered because elsewhere lies outside open, yet back inside it returns to
    // open and is only shown. The self-referring loop resolves to nothing and is left out.
    EXPECT_EQ(picture(tree.nodes), "l1@ l2@ l3@ l4@ l5@ l6@ l7@ l8@ out~(back@ far.md) sub(up@ deep.md) note.md");
    EXPECT_FALSE(tree.cut);
    auto text = tree_reply_text(tree).text;
    EXPECT_NE(text.find(R"({"type":"link","name":"l1"})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"type":"dir","name":"out","link":true,"children")"), std::string::npos) << text;
}

TEST_F(TreeTest, AWalkStopsAtItsEntryCapAndSaysSo)
{
    for (int i = 0; i < 10; ++i)
        write("many/n" + std::to_string(i) + ".md", "x");
    auto tree = walk_document_tree(at(), 4);
    EXPECT_TRUE(tree.cut);
    EXPECT_EQ(picture(tree.nodes), "many(n0.md n1.md n2.md)") << "the folder and the first three of its notes";
    EXPECT_TRUE(tree_reply_text(tree).text.ends_with(R"(},{"type":"more"}])"));
    // The folder and its ten notes make 11 entries, so a cap of 12 is not reached.
    EXPECT_FALSE(walk_document_tree(at(), 12).cut);
}

TEST_F(TreeTest, MissingFolderGivesNothing)
{
    EXPECT_TRUE(walk_document_tree(at("missing")).nodes.empty());
}

} // namespace

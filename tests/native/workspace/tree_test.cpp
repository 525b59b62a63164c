#include "fs_fixture.h"

#include "workspace/tree.h"

#include <unistd.h>

using namespace brin::workspace;

namespace {

class TreeTest : public brin::testing::TempFolderTest { };

// "name(children…)" for folders, "name" for documents, in tree order.
std::string picture(const std::vector<TreeNode>& nodes)
{
    std::string out;
    for (const auto& node : nodes) {
        if (!out.empty())
            out += " ";
        out += node.name;
        if (node.children)
            out += "(" + picture(*node.children) + ")";
    }
    return out;
}

TEST_F(TreeTest, FoldersFirstThenCaseInsensitiveNames)
{
    for (const char* name : { "b.md", "a.md", "\xC3\x84.md", "A.md", "archive.md", "Archive/x.md" })
        write(name, "x");
    auto nodes = walk_document_tree(at());
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0].name, "Archive");
    EXPECT_EQ(nodes[5].name, "\xC3\x84.md") << "Ä lower-cases above every ASCII letter";
    // A.md and a.md are equal after lower-casing and keep the listing order.
    std::vector<std::string> middle { nodes[1].name, nodes[2].name, nodes[3].name, nodes[4].name };
    EXPECT_TRUE((middle == std::vector<std::string> { "a.md", "A.md", "archive.md", "b.md" })
        || (middle == std::vector<std::string> { "A.md", "a.md", "archive.md", "b.md" }))
        << picture(nodes);
}

TEST_F(TreeTest, SkipsHiddenBuildAndUnsupportedEntries)
{
    for (const char* name : { ".git/x.md", ".cache/y.md", "target/t.md", "node_modules/n.md", "Target/t.md",
             "node_modules2/n.md", "README.MD", "notes.TXT", "notes.md~", "only-pdf/file.pdf", "nested/empty/.keep" })
        write(name, "x");
    mkdir("empty");
    EXPECT_EQ(picture(walk_document_tree(at())), "node_modules2(n.md) Target(t.md) notes.TXT README.MD");
}

TEST_F(TreeTest, DepthCapDropsTheDeepChain)
{
    write("1/2/3/4/5/6/six.md", "x");
    write("a/b/c/d/e/f/g/seven.md", "x");
    EXPECT_EQ(picture(walk_document_tree(at())), "1(2(3(4(5(6(six.md))))))");
}

TEST_F(TreeTest, PathsAndLinksAndJson)
{
    write("real/doc.md", "x");
    ASSERT_EQ(symlink(at("real").c_str(), at("via").c_str()), 0);
    ASSERT_EQ(symlink(at("loop").c_str(), at("loop").c_str()), 0);
    auto with_slash = walk_document_tree(at() + "/");
    EXPECT_EQ(with_slash, walk_document_tree(at()));
    ASSERT_EQ(with_slash.size(), 2u);
    EXPECT_EQ((*with_slash[1].children)[0].path, at("via/doc.md"));

    EXPECT_EQ(tree_reply_text(with_slash).text, R"([{"type":"dir","name":"real","path":")" + at("real") + R"(","children":[{"type":"file","name":"doc.md","path":")"
            + at("real/doc.md") + R"("}]},{"type":"dir","name":"via","path":")" + at("via")
            + R"(","children":[{"type":"file","name":"doc.md","path":")" + at("via/doc.md") + R"("}]}])");
}

TEST_F(TreeTest, MissingFolderGivesNothing)
{
    EXPECT_TRUE(walk_document_tree(at("missing")).empty());
}

} // namespace

#include "shell/picture_names.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brin::shell {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n";
}

class PictureNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("brin-picture-names-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        root = fs::canonical(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // The path found for `name` asked from `from`, "" for none, "not ready".
    static std::string found(PictureNames& names, const fs::path& in, const std::string& name, const fs::path& from)
    {
        auto lookup = names.nearest(name, in, from);
        if (!lookup.ready)
            return "not ready";
        return lookup.path ? lookup.path->string() : "";
    }

    fs::path root;
};

TEST_F(PictureNamesTest, AFolderAnswersOnlyOnceItsWalkIsDone)
{
    write(root / "Attachments" / "Lake.PNG");
    std::vector<std::function<void()>> held;
    PictureNames names([&](std::function<void()> walk) { held.push_back(std::move(walk)); });
    names.keep({ root });
    EXPECT_EQ(found(names, root, "lake.png", root / "notes"), "not ready");
    EXPECT_FALSE(names.wait_ready(std::chrono::milliseconds(0)));
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    EXPECT_TRUE(names.wait_ready(std::chrono::milliseconds(0)));
    EXPECT_EQ(found(names, root, "lake.png", root / "notes"), (root / "Attachments" / "Lake.PNG").string());
    EXPECT_EQ(found(names, root, "river.png", root / "notes"), "");
    EXPECT_EQ(found(names, root / "other", "lake.png", root), "") << "only below the folder asked in";
}

TEST_F(PictureNamesTest, TheWatchKeepsTheMapCurrent)
{
    write(root / "a" / "one.png");
    PictureNames names([](const std::function<void()>& walk) { walk(); });
    names.keep({ root });
    ASSERT_TRUE(names.wait_ready(std::chrono::milliseconds(0)));

    write(root / "a" / "two.png");
    EXPECT_EQ(found(names, root, "two.png", root), (root / "a" / "two.png").string());
    fs::remove(root / "a" / "one.png");
    EXPECT_EQ(found(names, root, "one.png", root), "");

    // A folder made with a picture inside is walked once it is seen.
    write(root / "b" / "deep" / "three.png");
    found(names, root, "three.png", root);
    EXPECT_EQ(found(names, root, "three.png", root), (root / "b" / "deep" / "three.png").string());

    // A folder moved away takes its pictures with it; moved back, they return.
    fs::rename(root / "b", root.parent_path() / (root.filename().string() + "-away"));
    EXPECT_EQ(found(names, root, "three.png", root), "");
    fs::rename(root.parent_path() / (root.filename().string() + "-away"), root / "c");
    found(names, root, "three.png", root);
    EXPECT_EQ(found(names, root, "three.png", root), (root / "c" / "deep" / "three.png").string());

    // A folder no longer kept is forgotten.
    names.keep({});
    EXPECT_EQ(found(names, root, "two.png", root), "not ready");
}

// Links to "." and ".." inside the open folder would list every picture
// again below each link, and a nearer copy through a link would win.
TEST_F(PictureNamesTest, FolderLinksBackIntoTheFolderAreNotWalked)
{
    auto open = root / "open";
    write(open / "Attachments" / "a.png");
    write(root / "elsewhere" / "b.png");
    for (int i = 1; i <= 8; ++i)
        fs::create_directory_symlink(".", open / ("l" + std::to_string(i)));
    fs::create_directory_symlink("..", open / "Attachments" / "up");
    fs::create_directory_symlink("../elsewhere", open / "out");
    PictureNames names([](const std::function<void()>& walk) { walk(); });
    names.keep({ open });
    EXPECT_EQ(found(names, open, "a.png", open / "l1" / "l2" / "Attachments"), (open / "Attachments" / "a.png").string());
    EXPECT_EQ(found(names, open, "b.png", open), (open / "out" / "b.png").string()) << "a link leading outside is walked";
}

} // namespace
} // namespace brin::shell

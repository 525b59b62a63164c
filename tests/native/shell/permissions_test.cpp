#include "shell/path_scope.h"
#include "shell/permissions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace brin::shell {
namespace {

TEST(PermissionTable, HoldsTheResolvedEntries)
{
    const auto& table = PermissionTable::application();
    EXPECT_EQ(table.key_count(), 121u);
    EXPECT_EQ(table.entry_count(), 129u);
}

TEST(PermissionTable, GrantsByWindowLabel)
{
    const auto& table = PermissionTable::application();
    struct Case {
        const char* key;
        const char* label;
        bool allowed;
    } cases[] = {
        { "plugin:fs|read_text_file", "main", true },
        { "plugin:fs|write_file", "main", true },
        { "plugin:window|minimize", "main", false },
        { "plugin:fs|remove", "main", false },
        { "plugin:window|close", "print-1", true },
        { "plugin:window|close", "print-", true },
        { "plugin:opener|open_url", "print-7", true },
        { "plugin:event|listen", "print-1", false },
        { "plugin:dialog|open", "print-1", false },
        { "plugin:fs|read_text_file", "print-1", false },
        { "plugin:window|close", "mainx", false },
        { "plugin:event|listen", "mainx", false },
        { "plugin:event|listen", "Main", false },
        { "plugin:window|close", "print", false },
        { "app_version", "main", false },  // application commands are not in this table
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.check(c.key, c.label).has_value(), c.allowed) << c.key << " from " << c.label;
}

class Scopes : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::filesystem::temp_directory_path() / ("brin-scope-home-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
    }
    void TearDown() override { std::filesystem::remove_all(home); }

    std::filesystem::path home;
};

TEST_F(Scopes, FileSystemReachesTheHomeFolderAndAllowedFilesOnly)
{
    FsScope scope(home);
    auto main = *PermissionTable::application().check("plugin:fs|read_text_file", "main");
    auto h = home.string();
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        { h, true },
        { h + "/notes.md", true },
        { h + "/a/b/c/notes.md", true },
        { h + "/.brindlemar-private/key", true },
        { h + "/a/../notes.md", true },
        { h + "/../etc/passwd", false },
        { h + "/a/../../etc/passwd", false },
        { h + "x/notes.md", false },
        { "/etc/passwd", false },
        { "notes.md", false },
        { "/opt/outside.md", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(scope.admits(main, c.path), c.allowed) << c.path;

    ASSERT_TRUE(scope.allow_file("/opt/outside.md", GrantLife::ThisRun));
    EXPECT_TRUE(scope.admits(main, "/opt/outside.md"));
    EXPECT_TRUE(scope.admits(main, "/opt/./outside.md"));
    EXPECT_FALSE(scope.admits(main, "/opt/other.md"));
    EXPECT_FALSE(scope.allow_file("relative.md", GrantLife::ThisRun));
}

TEST_F(Scopes, HomeIsMatchedThroughItsCanonicalFormToo)
{
    auto link = home.string() + "-link";
    std::filesystem::create_directory_symlink(home, link);
    FsScope scope(link);
    auto main = *PermissionTable::application().check("plugin:fs|read_file", "main");
    EXPECT_TRUE(scope.admits(main, link + "/a.md"));
    EXPECT_TRUE(scope.admits(main, std::filesystem::canonical(home).string() + "/a.md"));
    std::filesystem::remove(link);
}

TEST_F(Scopes, OpenerAddressesAndRevealedPaths)
{
    PathMatcher paths(home);
    auto url_match = [](std::string_view pattern, std::string_view url) { return matches_glob(pattern, url); };
    const auto& table = PermissionTable::application();
    auto main_open = *table.check("plugin:opener|open_url", "main");
    auto print_open = *table.check("plugin:opener|open_url", "print-2");
    for (const auto* scopes : { &main_open, &print_open }) {
        EXPECT_TRUE(scopes->admits("https://example.org/a", url_match));
        EXPECT_TRUE(scopes->admits("mailto:someone@example.org", url_match));
        EXPECT_FALSE(scopes->admits("file:///etc/passwd", url_match));
        EXPECT_FALSE(scopes->admits("javascript:alert(1)", url_match));
    }
    auto reveal = *table.check("plugin:opener|reveal_item_in_dir", "main");
    EXPECT_TRUE(paths.admits(reveal, home.string() + "/docs/a.md"));
    EXPECT_FALSE(paths.admits(reveal, "/etc/passwd"));
}

} // namespace
} // namespace brin::shell

#include "shell/fs_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace brin::shell {
namespace {

namespace fs = std::filesystem;
using support::Json;

class FsService : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("brin-fs-home-" + std::to_string(::getpid()));
        fs::create_directories(home / "notes");
        std::ofstream(home / "notes" / "a.md") << "# A\n";
        scope.emplace(home);
    }
    void TearDown() override { fs::remove_all(home); }

    ServiceReply run(std::string operation, Json arguments, std::map<std::string, std::string> headers = {},
        std::optional<Bytes> body = std::nullopt)
    {
        auto scopes = PermissionTable::application().check("plugin:fs|" + operation, "main");
        ServiceCall call { std::move(operation), std::move(arguments), std::move(headers), std::move(body), *scopes, "main" };
        return run_fs_operation(call, *scope);
    }
    std::string at(const std::string& leaf) { return (home / leaf).string(); }

    fs::path home;
    std::optional<FsScope> scope;
};

TEST_F(FsService, ReadsListsAndDescribesFilesInScope)
{
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", at("notes/a.md") } }).value()), "# A\n");
    auto bytes = std::get<Bytes>(run("read_file", { { "path", at("notes/a.md") } }).value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# A\n");
    EXPECT_EQ(std::get<Json>(run("exists", { { "path", at("notes/none.md") } }).value()), false);
    auto listing = std::get<Json>(run("read_dir", { { "path", at("notes") } }).value());
    EXPECT_EQ(listing, (Json::parse(R"([{"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false}])")));
    auto info = std::get<Json>(run("stat", { { "path", at("notes/a.md") } }).value());
    EXPECT_EQ(info["size"], 4);
    EXPECT_EQ(info["isFile"], true);
}

TEST_F(FsService, WritesBytesToThePathNamedInTheHeader)
{
    std::string text = "caf\xC3\xA9 \xE2\x9C\x93\n";
    auto reply = run("write_text_file", Json::object(), { { "path", at("notes/caf%C3%A9.md") } }, Bytes(text.begin(), text.end()));
    ASSERT_TRUE(reply) << reply.error().message();
    std::ifstream in(home / "notes" / "caf\xC3\xA9.md");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);

    EXPECT_EQ(run("write_file", Json::object(), {}, Bytes {}).error().message(),
        "a file write needs the path header and the contents as the body");
    ASSERT_TRUE(run("mkdir", { { "path", at("deep/er") }, { "recursive", true } }));
    EXPECT_TRUE(fs::is_directory(home / "deep" / "er"));
}

TEST_F(FsService, RefusesPathsOutsideTheScope)
{
    auto escape = at("../etc/passwd");
    EXPECT_EQ(run("read_text_file", { { "path", escape } }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("write_file", Json::object(), { { "path", "/etc/brin-test" } }, Bytes { 'x' }).error().message(),
        "forbidden path: /etc/brin-test");
    EXPECT_EQ(run("read_file", Json::object()).error().message(), "command plugin:fs|read_file missing required key path");
}

// The kernel resolves ".." from a link's target, not from the link, so a
// link deep inside the home folder leads a lexically inside path out of it.
TEST_F(FsService, RefusesDotDotAfterALinkWhereTheSystemWouldLeaveTheHomeFolder)
{
    fs::path far = home.string() + "-far";
    fs::create_directories(far / "1" / "2" / "3");
    std::ofstream(far / "secret.txt") << "top secret";
    fs::create_directories(home / "a" / "b");
    fs::create_directory_symlink(far / "1" / "2" / "3", home / "a" / "b" / "link");
    fs::create_directories(home / "a" / "real");
    std::ofstream(home / "a" / "real" / "f.md") << "# F\n";
    fs::create_directory_symlink(home / "a" / "real", home / "a" / "alias");

    auto escape = at("a/b/link/../../../secret.txt");
    EXPECT_EQ(run("read_text_file", { { "path", escape } }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("stat", { { "path", escape } }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("write_file", Json::object(), { { "path", escape } }, Bytes { 'x' }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("mkdir", { { "path", at("a/b/link/../../../made") } }).error().message(), "forbidden path: " + at("a/b/link/../../../made"));
    EXPECT_FALSE(fs::exists(far / "made"));
    std::ifstream in(far / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "top secret");

    // Links stay usable where the system and the written path agree.
    std::ofstream(far / "1" / "2" / "3" / "kept.md") << "# Kept\n";
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", at("a/b/link/kept.md") } }).value()), "# Kept\n");
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", at("a/alias/../real/f.md") } }).value()), "# F\n");
    fs::remove_all(far);
}

TEST_F(FsService, RefusesReadsLargerThanTheLimit)
{
    fs::resize_file(home / "notes" / "a.md", kMaxReadBytes + 1);
    EXPECT_EQ(run("read_file", { { "path", at("notes/a.md") } }).error().message(),
        "failed to read " + at("notes/a.md") + ": the file is larger than 20 MiB");
}

} // namespace
} // namespace brin::shell

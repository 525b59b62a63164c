/*
 * Calls the workspace commands as a client would, by name and with JSON arguments, and compares
 * their JSON answers and exact error texts. The fixture asks workspace_commands for the list of
 * commands, and call() picks one by name and runs its body. Progress events that a command emits
 * are collected in a list for the test to inspect.
 */
#include "fs_fixture.h"

#include "workspace/commands.h"

using namespace brin::support;

namespace {

class WorkspaceCommandsTest : public brin::testing::TempFolderTest {
protected:
    // Declared before the commands, whose callback appends to it, so it is built before them and
    // destroyed after them.
    std::vector<std::pair<std::string, Json>> events;
    std::vector<CommandSpec> commands = brin::workspace::workspace_commands(
        [this](std::string_view name, const Json& payload) { events.emplace_back(name, payload); });

    CommandReply call(const std::string& name, Json args)
    {
        for (const auto& spec : commands) {
            if (spec.name == name)
                return spec.body(CommandArgs(name, std::move(args)));
        }
        // An unknown name fails the test but still returns an error reply, so the caller has
        // something to work with.
        ADD_FAILURE() << "no command " << name;
        return Error("missing");
    }
};

TEST_F(WorkspaceCommandsTest, DecodesArgumentsByTheCallingConvention)
{
    EXPECT_EQ(call("read_tree", Json::object()).error().message(), "command read_tree missing required key dir");
    // Bytes must be a list of numbers from 0 to 255. The tests try the nearest values outside, 256
    // and -1, and then a string in place of the list.
    EXPECT_EQ(call("save_asset", { { "docPath", at("d.md") }, { "name", "a" }, { "bytes", { 1, 256 } } }).error().message(),
        "invalid args `bytes` for command `save_asset`: invalid value: integer `256`, expected u8");
    EXPECT_EQ(call("save_asset", { { "docPath", at("d.md") }, { "name", "a" }, { "bytes", { -1 } } }).error().message(),
        "invalid args `bytes` for command `save_asset`: invalid value: integer `-1`, expected u8");
    EXPECT_EQ(call("save_asset", { { "docPath", at("d.md") }, { "name", "a" }, { "bytes", "AQI=" } }).error().message(),
        "invalid args `bytes` for command `save_asset`: invalid type: string \"AQI=\", expected a sequence");
}

TEST_F(WorkspaceCommandsTest, CommandsAnswerTheirJson)
{
    // Null contents are allowed and produce an empty file.
    auto created = call("create_workspace_file", { { "root", at() }, { "relativePath", "a.md" }, { "contents", nullptr }, { "apply", true } });
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ((*created)["operation"], "create");
    EXPECT_EQ(read(at("a.md")), "");

    auto asset = call("save_asset", { { "docPath", at("a.md") }, { "name", "p.png" }, { "bytes", { 0, 255 } } });
    EXPECT_EQ(*asset, "assets/p.png");
    // The length is given explicitly because the data starts with a zero byte, where a C string
    // would end.
    EXPECT_EQ(read(at("assets/p.png")), std::string("\0\xFF", 2));

    auto hash = call("document_content_hash", { { "path", at("a.md") } });
    // The file is still empty here, so this is the well-known SHA-256 digest of no bytes.
    EXPECT_EQ(*hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(call("document_content_hash", { { "path", at("none.md") } }).error().message(), "No such file or directory (os error 2)");

    auto tree = call("read_tree", { { "dir", at() } }).json();
    // The folder now holds both a.md and assets/p.png, yet the top level of the answer has a
    // single entry.
    EXPECT_EQ(tree.size(), 1u);
}

TEST_F(WorkspaceCommandsTest, SearchReportsProgressAndStopsByItsId)
{
    write("a.md", "the hit\n");
    auto found = call("search_workspace", { { "dir", at() }, { "query", "hit" }, { "searchId", "s1" } }).json();
    EXPECT_EQ(found["hits"].size(), 1u);
    // One file gives one event, and it reports 0 of 1 searched, so it counts the files finished
    // before that one.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "workspace-search-progress");
    EXPECT_EQ(events[0].second, (Json { { "searchId", "s1" }, { "searched", 0 }, { "total", 1 } }));

    // A stop that arrives before its search has started still stops it, and only it.
    ASSERT_TRUE(call("cancel_workspace_search", { { "searchId", "s2" } }));
    auto stopped = call("search_workspace", { { "dir", at() }, { "query", "hit" }, { "searchId", "s2" } }).json();
    // A stopped search is not an error: it still answers with JSON, marked as cancelled and with
    // an empty list of hits.
    EXPECT_EQ(stopped["cancelled"], true);
    EXPECT_TRUE(stopped["hits"].empty());
    EXPECT_EQ(call("search_workspace", { { "dir", at() }, { "query", "hit" }, { "searchId", "s3" } }).json()["hits"].size(), 1u);
    EXPECT_EQ(call("cancel_workspace_search", Json::object()).error().message(), "command cancel_workspace_search missing required key searchId");
}

} // namespace

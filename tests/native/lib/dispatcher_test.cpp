#include "lib/dispatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

namespace brin::lib {
namespace {

using support::CommandArgs;
using support::CommandReply;
using support::CommandSpec;
using support::Json;

// Every application command name, so matching is tested against the full
// set of lengths the program offers.
const char* const kAllNames[] = {
    "app_version", "print_page", "take_pending_open", "app_exit_renderer_ready", "resolve_app_exit",
    "read_tree", "search_workspace", "create_workspace_file", "rename_workspace_file", "rename_document_file",
    "move_workspace_file", "duplicate_workspace_file", "trash_workspace_file", "materialize_daily_note",
    "write_text_atomic", "document_content_hash", "save_asset", "scan_workspace_index", "query_workspace_index",
    "workspace_backlinks", "list_document_versions", "read_document_version", "restore_document_version",
    "git_file_awareness", "git_file_history", "detect_pandoc", "install_export_engine", "remove_export_engine",
    "execute_pandoc", "cancel_pandoc_export", "cancel_export_engine_install", "local_ai_status",
    "install_local_ai_runtime", "start_local_ai_runtime", "pull_local_ai_model", "test_local_ai_model",
    "ai_http_request", "cancel_ai_request", "cancel_local_ai_install", "cancel_local_ai_pull",
    "stop_owned_local_ai_runtime",
};

std::vector<CommandSpec> echo_table()
{
    std::vector<CommandSpec> specs;
    for (const char* name : kAllNames)
        specs.push_back({ name, [name = std::string(name)](const CommandArgs&) -> CommandReply { return Json(name); }, true, {} });
    return specs;
}

TEST(CommandTable, MatchesWholeNamesExactly)
{
    CommandTable table(echo_table());
    struct Case {
        std::string name;
        bool known;
    } cases[] = {
        { "app_version", true },
        { "App_version", false },
        { "app_version ", false },
        { "appversion", false },
        { "", false },
        { "abcdefgh", false },                             // 8 bytes
        { "read_tree", true },                             // 9
        { "read_treex", false },
        { "abcdefghijkl", false },                         // 12: no command has it
        { "abcdefghijklmnopqrstuvwxy", false },            // 25
        { "abcdefghijklmnopqrstuvwxyz", false },           // 26
        { "cancel_export_engine_install", true },          // 28
        { "cancel_export_engine_installs", false },        // 29
        { "stop_owned_local_ai_runtime", true },
        { "save_asset", true },
    };
    for (const auto& c : cases) {
        const auto* spec = table.find(c.name);
        EXPECT_EQ(spec != nullptr, c.known) << '"' << c.name << '"';
        if (spec) {
            EXPECT_EQ(spec->name, c.name);
        }
    }
    EXPECT_EQ(table.find(std::string("read_tree\0", 10)), nullptr);
}

TEST(CommandTableDeathTest, RefusesNamesOutsideTheLengthRange)
{
    auto make = [](std::string name) {
        CommandTable table({ { std::move(name), [](const CommandArgs&) -> CommandReply { return Json(); }, true, {} } });
    };
    EXPECT_DEATH(make("too_shor"), "unsupported length");
    EXPECT_DEATH(CommandTable(std::vector<CommandSpec>(2, { "read_tree", {}, true, {} })), "registered twice");
}

struct Answer {
    std::promise<std::pair<CommandReply, std::thread::id>> promise;
    std::function<void(CommandReply)> handler()
    {
        return [this](CommandReply reply) { promise.set_value({ std::move(reply), std::this_thread::get_id() }); };
    }
};

TEST(Dispatcher, AnswersASynchronousCommandBeforeReturning)
{
    Dispatcher dispatcher(echo_table());
    std::optional<CommandReply> reply;
    EXPECT_TRUE(dispatcher.dispatch_command({ "app_version", Json::object(), {}, "main", [&](CommandReply r) { reply = r; } }));
    ASSERT_TRUE(reply && reply->has_value());
    EXPECT_EQ(reply->value(), "app_version");

    bool called = false;
    EXPECT_FALSE(dispatcher.dispatch_command({ "App_version", Json::object(), {}, "main", [&](CommandReply) { called = true; } }));
    EXPECT_FALSE(called);
}

TEST(Dispatcher, RunsAsynchronousCommandsOffTheCallingThreadAndRejectsTheirArguments)
{
    std::vector<CommandSpec> specs { { "read_tree",
        [](const CommandArgs& args) -> CommandReply {
            auto dir = BRIN_TRY(args.required<std::string>("dir"));
            return Json { { "dir", dir } };
        },
        false, {} } };
    Dispatcher dispatcher(std::move(specs));

    Answer ok;
    EXPECT_TRUE(dispatcher.dispatch_command({ "read_tree", Json { { "dir", "/notes" }, { "extra", 1 } }, {}, "main", ok.handler() }));
    auto [reply, thread] = ok.promise.get_future().get();
    EXPECT_EQ(reply.value(), (Json { { "dir", "/notes" } }));
    EXPECT_NE(thread, std::this_thread::get_id());

    Answer missing;
    EXPECT_TRUE(dispatcher.dispatch_command({ "read_tree", Json::object(), {}, "main", missing.handler() }));
    EXPECT_EQ(missing.promise.get_future().get().first.error().message(), "command read_tree missing required key dir");
}

TEST(Dispatcher, ReportsABodyThatThrowsAsAnIncompleteBackgroundOperation)
{
    std::vector<CommandSpec> specs { { "detect_pandoc",
        [](const CommandArgs&) -> CommandReply { throw std::runtime_error("disk vanished"); }, false, {} } };
    Dispatcher dispatcher(std::move(specs));
    Answer answer;
    dispatcher.dispatch_command({ "detect_pandoc", Json::object(), {}, "main", answer.handler() });
    EXPECT_EQ(answer.promise.get_future().get().first.error().message(), "background operation could not complete: disk vanished");
}

// Two saves of one document must land in the order they were sent, even
// when the first is slower.
TEST(Dispatcher, AppliesWritesToOneDocumentInArrivalOrder)
{
    auto folder = std::filesystem::temp_directory_path() / ("brin-dispatch-order-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::mutex mutex;
    std::vector<std::string> applied;
    std::vector<CommandSpec> specs { { "write_text_atomic",
        [&](const CommandArgs& args) -> CommandReply {
            auto contents = BRIN_TRY(args.required<std::string>("contents"));
            if (contents == "first")
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::lock_guard lock(mutex);
            applied.push_back(contents);
            return Json(nullptr);
        },
        false,
        [](const CommandArgs& args) {
            auto path = args.required<std::string>("path");
            return path ? std::vector<std::string> { path.value() } : std::vector<std::string> {};
        } } };
    Dispatcher dispatcher(std::move(specs));
    auto same = (folder / "a.md").string();
    auto alias = (folder / "." / "a.md").string();  // the same document, written another way
    Answer first, second, other;
    dispatcher.dispatch_command({ "write_text_atomic", Json { { "path", same }, { "contents", "first" } }, {}, "main", first.handler() });
    dispatcher.dispatch_command({ "write_text_atomic", Json { { "path", (folder / "b.md").string() }, { "contents", "other" } }, {}, "main", other.handler() });
    dispatcher.dispatch_command({ "write_text_atomic", Json { { "path", alias }, { "contents", "second" } }, {}, "main", second.handler() });
    first.promise.get_future().get();
    second.promise.get_future().get();
    other.promise.get_future().get();
    auto position = [&](const char* text) { return std::find(applied.begin(), applied.end(), text) - applied.begin(); };
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_LT(position("first"), position("second"));
    std::filesystem::remove_all(folder);
}

// A save of a document that a rename is still planning to rewrite goes
// ahead at once; the rename's writing step comes after it.
TEST(Dispatcher, SaveWhileARenamePlansDoesNotWaitForThePlan)
{
    auto document = (std::filesystem::temp_directory_path() / ("brin-dispatch-plan-" + std::to_string(::getpid()) + ".md")).string();
    std::mutex mutex;
    std::vector<std::string> applied;
    auto record = [&](const char* what) {
        std::lock_guard lock(mutex);
        applied.push_back(what);
    };
    std::promise<void> planning, plan_may_end;
    auto plan_ends = plan_may_end.get_future().share();
    std::vector<CommandSpec> specs {
        support::ordered_write_command("rename_workspace_file",
            [&](const CommandArgs&, const support::WriteInOrder& in_order) -> CommandReply {
                planning.set_value();
                plan_ends.wait();
                in_order({ document }, [&] { record("renamed"); });
                return Json(nullptr);
            }),
        support::background_command(
            "write_text_atomic",
            [&](const CommandArgs&) -> CommandReply {
                record("saved");
                return Json(nullptr);
            },
            [&](const CommandArgs&) { return std::vector<std::string> { document }; }),
    };
    Dispatcher dispatcher(std::move(specs));
    Answer rename, save;
    dispatcher.dispatch_command({ "rename_workspace_file", Json::object(), {}, "main", rename.handler() });
    planning.get_future().wait();
    dispatcher.dispatch_command({ "write_text_atomic", Json::object(), {}, "main", save.handler() });
    auto saved = save.promise.get_future();
    // Generous for a busy machine; a save queued behind the plan would
    // never be answered before the plan is let go below.
    EXPECT_EQ(saved.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    plan_may_end.set_value();
    rename.promise.get_future().get();
    EXPECT_EQ(applied, (std::vector<std::string> { "saved", "renamed" }));
}

} // namespace
} // namespace brin::lib

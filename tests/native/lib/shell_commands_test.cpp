#include "lib/shell_commands.h"

#include "lib/dispatcher.h"

#include <gtest/gtest.h>

namespace brin::lib {
namespace {

using support::Json;

class ShellCommands : public ::testing::Test {
protected:
    support::CommandReply call(const std::string& name, Json args = Json::object())
    {
        std::optional<support::CommandReply> reply;
        EXPECT_TRUE(dispatcher.dispatch_command({ name, std::move(args), {}, "main", [&](support::CommandReply r) { reply = r; } }));
        EXPECT_TRUE(reply.has_value()) << name << " did not answer before returning";
        return reply.value_or(support::Error("no reply"));
    }

    ManagedState state;
    std::vector<int> exits;
    Dispatcher dispatcher { shell_commands({ state, "0.3.11", [this](int status) { exits.push_back(status); } }) };
};

TEST_F(ShellCommands, AnswerVersionAndRefusePrinting)
{
    EXPECT_EQ(call("app_version").value(), "0.3.11");
    EXPECT_EQ(call("print_page").error().message(), "use window.print() fallback");
}

TEST_F(ShellCommands, ResolveAppExitNeedsABooleanAndExitsOnlyWhenApproved)
{
    EXPECT_EQ(call("resolve_app_exit").error().message(), "command resolve_app_exit missing required key approved");
    EXPECT_EQ(call("resolve_app_exit", { { "approved", "yes" } }).error().message(),
        "invalid args `approved` for command `resolve_app_exit`: invalid type: string \"yes\", expected a boolean");
    EXPECT_TRUE(call("resolve_app_exit", { { "approved", false } }).value().is_null());
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(state.app_exit.flags().exit_approved);

    state.app_exit.on_exit_request();
    EXPECT_TRUE(call("resolve_app_exit", { { "approved", true } }).value().is_null());
    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(state.app_exit.flags(), (AppExitState::Flags { false, false, true }));
    EXPECT_FALSE(call("app_exit_renderer_ready").value().get<bool>());
}

TEST_F(ShellCommands, TakePendingOpenEmptiesTheQueue)
{
    state.pending_open.add("/a.md");
    state.pending_open.add("/b.md");
    EXPECT_EQ(call("take_pending_open").value(), (Json { "/a.md", "/b.md" }));
    EXPECT_EQ(call("take_pending_open").value(), Json::array());
}

TEST_F(ShellCommands, CancelPandocExportFlagsOnlyARunningExport)
{
    EXPECT_EQ(call("cancel_pandoc_export").value(), false);
    EXPECT_FALSE(state.export_engine.export_cancel_requested->load());
    state.export_engine.export_running->store(true);
    EXPECT_EQ(call("cancel_pandoc_export").value(), true);
    EXPECT_TRUE(state.export_engine.export_cancel_requested->load());
}

TEST_F(ShellCommands, CancelCommandsSetTheirFlagsWhetherOrNotWorkRuns)
{
    EXPECT_TRUE(call("cancel_export_engine_install").value().is_null());
    EXPECT_TRUE(call("cancel_local_ai_install").value().is_null());
    EXPECT_TRUE(call("cancel_local_ai_pull").value().is_null());
    EXPECT_TRUE(state.export_engine.engine_install_cancel_requested);
    EXPECT_TRUE(state.assistant.runtime_install_cancel_requested);
    EXPECT_TRUE(state.assistant.model_pull_cancel_requested);
    EXPECT_TRUE(call("stop_owned_local_ai_runtime").value().is_null());
    EXPECT_TRUE(call("stop_owned_local_ai_runtime").value().is_null());
}

TEST_F(ShellCommands, CancelAiRequestMarksOnlyTheNamedRequest)
{
    auto flight = std::make_shared<assistant::AIRequestCancel>();
    state.assistant.active_requests["r1"] = flight;
    EXPECT_TRUE(call("cancel_ai_request", { { "requestId", "unknown" } }).value().is_null());
    EXPECT_FALSE(flight->cancelled());
    EXPECT_TRUE(call("cancel_ai_request", { { "requestId", "r1" } }).value().is_null());
    EXPECT_TRUE(flight->cancelled());
    EXPECT_EQ(call("cancel_ai_request").error().message(), "command cancel_ai_request missing required key requestId");
    EXPECT_EQ(call("cancel_ai_request", { { "requestId", 7 } }).error().message(),
        "invalid args `requestId` for command `cancel_ai_request`: invalid type: integer `7`, expected a string");
}

} // namespace
} // namespace brin::lib

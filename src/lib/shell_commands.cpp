/*
 * Builds the specs of the commands that answer at once on the calling thread. The bodies read or
 * change the managed records and return without waiting for any work to stop. They keep a
 * reference to the managed state, which must outlive them, while the version and request_exit are
 * copied, so the context itself may go away once the list is built.
 */
#include "lib/shell_commands.h"

namespace brin::lib {

namespace {

using support::CommandArgs;
using support::CommandReply;
using support::Json;

// The true makes dispatch_command run the body on the calling thread and reply before it returns.
support::CommandSpec sync(std::string name, std::function<CommandReply(const CommandArgs&)> body)
{
    return { std::move(name), std::move(body), true, {} };
}

} // namespace

std::vector<support::CommandSpec> shell_commands(const ShellCommandContext& context)
{
    ManagedState& state = context.state;
    return {
        sync("app_version", [version = std::string(context.version)](const CommandArgs&) -> CommandReply {
            return Json(version);
        }),
        // Printing is the web view's own job on this platform; the page
        // falls back to it on this answer.
        sync("print_page", [](const CommandArgs&) -> CommandReply {
            return support::Error("use window.print() fallback");
        }),
        sync("take_pending_open", [&state](const CommandArgs&) -> CommandReply {
            // Taking empties the queue, so a second call returns only the paths that arrived after
            // the first.
            return Json(state.pending_open.take());
        }),
        sync("app_exit_renderer_ready", [&state](const CommandArgs&) -> CommandReply {
            return Json(state.app_exit.renderer_ready());
        }),
        sync("resolve_app_exit", [&state, request_exit = context.request_exit](const CommandArgs& args) -> CommandReply {
            // A missing or mistyped argument returns its error from here, before the exit state is
            // touched.
            auto approved = BRIN_TRY(args.required<bool>("approved"));
            if (approved) {
                // The approval is recorded before the exit is requested, so it is already in place
                // when the event loop acts on the request. A refusal changes nothing and is
                // answered with null as well.
                state.app_exit.approve();
                request_exit(0);
            }
            return Json(nullptr);
        }),
        sync("cancel_pandoc_export", [&state](const CommandArgs&) -> CommandReply {
            bool running = state.export_engine.export_running->load();
            // The flag is raised only when an export was seen running, so a call made while idle
            // leaves no cancel request behind for the next export. The answer tells the page which
            // case it was.
            if (running)
                state.export_engine.export_cancel_requested->store(true);
            return Json(running);
        }),
        sync("cancel_export_engine_install", [&state](const CommandArgs&) -> CommandReply {
            state.export_engine.engine_install_cancel_requested = true;
            return Json(nullptr);
        }),
        sync("cancel_ai_request", [&state](const CommandArgs& args) -> CommandReply {
            // The id is read first: without it the command fails and no request is cancelled.
            auto request_id = BRIN_TRY(args.required<std::string>("requestId"));
            assistant::cancel_ai_request(state.assistant, request_id);
            return Json(nullptr);
        }),
        sync("cancel_local_ai_install", [&state](const CommandArgs&) -> CommandReply {
            assistant::cancel_local_ai_install(state.assistant);
            return Json(nullptr);
        }),
        sync("cancel_local_ai_pull", [&state](const CommandArgs&) -> CommandReply {
            assistant::cancel_local_ai_pull(state.assistant);
            return Json(nullptr);
        }),
        sync("stop_owned_local_ai_runtime", [&state](const CommandArgs&) -> CommandReply {
            assistant::stop_owned_local_ai_runtime(state.assistant);
            return Json(nullptr);
        }),
    };
}

} // namespace brin::lib

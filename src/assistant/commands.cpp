/*
 * Builds the table that ties six assistant command names to their functions. Handlers that need
 * the state hold a reference to it, and the two that report progress hold their own copy of
 * `emit`. They pass no engine or profile, so the default ones apply.
 */
#include "assistant/commands.h"
#include "assistant/local_models.h"
#include "assistant/local_runtime.h"
#include "assistant/provider_relay.h"

namespace brin::assistant {

using support::CommandArgs;
using support::CommandReply;

std::vector<support::CommandSpec> assistant_commands(AssistantState& state, support::EmitEvent emit)
{
    // The state must outlive the returned table. Status and install yield plain Json, hence the
    // spelled-out CommandReply return type that converts it.
    return {
        support::long_running_command("ai_http_request", [&state](const CommandArgs& args) { return ai_http_request(state, args); }),
        support::background_command("local_ai_status", [](const CommandArgs&) -> CommandReply { return local_ai_status(); }),
        support::long_running_command("install_local_ai_runtime",
            [&state, emit](const CommandArgs&) -> CommandReply { return install_local_ai_runtime(state, emit); }),
        support::long_running_command("start_local_ai_runtime", [&state](const CommandArgs&) { return start_local_ai_runtime(state); }),
        support::long_running_command("pull_local_ai_model", [&state, emit](const CommandArgs& args) -> CommandReply {
            auto model = BRIN_TRY(args.required<std::string>("model"));
            return pull_local_ai_model(state, emit, model);
        }),
        support::long_running_command("test_local_ai_model", [](const CommandArgs& args) -> CommandReply {
            auto model = BRIN_TRY(args.required<std::string>("model"));
            return test_local_ai_model(model);
        }),
    };
}

} // namespace brin::assistant

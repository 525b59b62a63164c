#include "assistant/commands.h"
#include "assistant/local_models.h"
#include "assistant/local_runtime.h"
#include "assistant/provider_relay.h"

namespace brin::assistant {

using support::CommandArgs;
using support::CommandReply;

namespace {

support::CommandSpec command(std::string name, std::function<CommandReply(const CommandArgs&)> body)
{
    return { .name = std::move(name), .body = std::move(body), .synchronous = false, .written_documents = {} };
}

} // namespace

std::vector<support::CommandSpec> assistant_commands(AssistantState& state, support::EmitEvent emit)
{
    return {
        command("ai_http_request", [&state](const CommandArgs& args) { return ai_http_request(state, args); }),
        command("local_ai_status", [](const CommandArgs&) -> CommandReply { return local_ai_status(); }),
        command("install_local_ai_runtime",
            [&state, emit](const CommandArgs&) -> CommandReply { return install_local_ai_runtime(state, emit); }),
        command("start_local_ai_runtime", [&state](const CommandArgs&) { return start_local_ai_runtime(state); }),
        command("pull_local_ai_model", [&state, emit](const CommandArgs& args) -> CommandReply {
            auto model = BRIN_TRY(args.required<std::string>("model"));
            return pull_local_ai_model(state, emit, model);
        }),
        command("test_local_ai_model", [](const CommandArgs& args) -> CommandReply {
            auto model = BRIN_TRY(args.required<std::string>("model"));
            return test_local_ai_model(model);
        }),
    };
}

} // namespace brin::assistant

#pragma once
// The assistant's commands for the dispatcher's table. The synchronous
// cancel and stop commands are shell commands over assistant_state.h.

#include "assistant/assistant_state.h"
#include "support/command_spec.h"

#include <vector>

namespace brin::assistant {

/// `ai_http_request`, `local_ai_status`, `install_local_ai_runtime`,
/// `start_local_ai_runtime`, `pull_local_ai_model`, `test_local_ai_model`.
std::vector<support::CommandSpec> assistant_commands(AssistantState& state, support::EmitEvent emit);

} // namespace brin::assistant

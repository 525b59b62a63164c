#pragma once
// Status, start and install of the local model runtime.

#include "assistant/assistant_state.h"
#include "assistant/local_engine.h"
#include "export/installer/installer_profile.h"
#include "support/command_args.h"

namespace brin::assistant {

/// `local_ai_status`: memory and processors, the runtime found, whether its
/// engine answers, and its models. Never fails on the runtime's account.
support::Json local_ai_status(const LocalEngine& engine = default_local_engine());

/// `start_local_ai_runtime`: null when the engine answers (already, or
/// after this program started it). Starts are serialised; a stale engine
/// this program started earlier is stopped before its handle is replaced.
support::CommandReply start_local_ai_runtime(AssistantState& state, const LocalEngine& engine = default_local_engine());

/// `install_local_ai_runtime`: the verified install into local-ai/runtime.
support::Json install_local_ai_runtime(AssistantState& state, const support::EmitEvent& emit,
    const installer::InstallerProfile& profile = installer::local_runtime_profile());

} // namespace brin::assistant

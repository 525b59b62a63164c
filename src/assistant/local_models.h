#pragma once
// Pulling a model from the checked catalog into the local engine, with
// progress events, and the fixed, document-free model test.

#include "assistant/assistant_state.h"
#include "assistant/local_engine.h"
#include "support/command_args.h"

namespace brin::assistant {

bool is_catalog_model(std::string_view model);

inline constexpr std::size_t max_progress_line_bytes = 262144;

/// `pull_local_ai_model`: one "local-ai-progress" event per progress line.
/// Ends as a failure when the user pauses (noticed even while the engine
/// is silent) or when a progress line carries an "error" member.
support::CommandReply pull_local_ai_model(AssistantState& state, const support::EmitEvent& emit,
    const std::string& model, const LocalEngine& engine = default_local_engine());

/// The progress payload for one parsed progress line.
support::Json pull_progress_payload(const std::string& model, const support::Json& line);

/// `test_local_ai_model`: the LocalModelTestResult object.
support::CommandReply test_local_ai_model(const std::string& model, const LocalEngine& engine = default_local_engine());

} // namespace brin::assistant

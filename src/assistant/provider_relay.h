#pragma once
// The assistant's provider relay: one JSON POST to an AI provider under
// fixed rules (address, header names, sizes, times, no redirects), answered
// with the provider's status, content type and text whatever the status.
// Each call is registered under its request id while it runs, so
// `cancel_ai_request` can end it from another thread.

#include "assistant/assistant_state.h"
#include "support/command_args.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace brin::assistant {

inline constexpr std::uint64_t max_relay_request_bytes = 2097152;
inline constexpr std::uint64_t max_relay_response_bytes = 4194304;

bool is_valid_request_id(std::string_view id);

/// `timeoutMs` clamped to 1,000..300,000 ms; 120,000 ms when absent.
std::chrono::milliseconds relay_timeout(std::optional<std::uint64_t> timeout_ms);

/// `ai_http_request`: `request` is the page's AIHttpRequest object.
support::CommandReply ai_http_request(AssistantState& state, const support::CommandArgs& args);

} // namespace brin::assistant

#pragma once
// The assistant's managed state: provider calls in flight (by request id),
// the local engine process this program started, and the flags of a model
// pull and of a runtime install. Created once at start-up and handed to the
// assistant commands; every field has its own lock or is atomic. The only
// nesting is a start holding `runtime_start_mutex` while it stores its
// process under `owned_runtime_mutex`; nothing takes them the other way.

#include "support/cancel_flag.h"
#include "support/process.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brin::assistant {

/// Shared between one relay call and its registry entry. The HTTP client
/// watches the flag while it waits on the network (every 20 ms), so a
/// cancel from any thread ends the call promptly.
struct AIRequestCancel {
    support::CancelFlag flag = support::new_cancel_flag();

    bool cancelled() const { return flag->load(); }
    void cancel() { flag->store(true); }
};

struct AssistantState {
    std::mutex active_requests_mutex;
    std::unordered_map<std::string, std::shared_ptr<AIRequestCancel>> active_requests;

    std::mutex owned_runtime_mutex;
    /// The engine started by `start_local_ai_runtime`; it runs in its own
    /// process group, so killing it also ends the model runners it forked.
    std::optional<support::ChildProcess> owned_runtime;
    /// Serialises runtime starts, so two starts never both spawn an engine.
    std::mutex runtime_start_mutex;

    std::atomic<bool> model_pull_cancel_requested { false };
    std::atomic<bool> runtime_install_cancel_requested { false };
    std::atomic<bool> runtime_install_running { false };
};

/// `cancel_ai_request`: cancels the call registered under `request_id`, if
/// any. Safe on the main thread: it never waits on the network.
void cancel_ai_request(AssistantState& state, const std::string& request_id);

/// `stop_owned_local_ai_runtime` and the exit hook: kills the engine process
/// group this program started and reaps it; with none stored, does nothing.
void stop_owned_local_ai_runtime(AssistantState& state);

/// `cancel_local_ai_pull`.
inline void cancel_local_ai_pull(AssistantState& state) { state.model_pull_cancel_requested = true; }

/// `cancel_local_ai_install`.
inline void cancel_local_ai_install(AssistantState& state) { state.runtime_install_cancel_requested = true; }

} // namespace brin::assistant

/*
 * Cancels one provider call by its id and ends the engine process this program owns.
 */
#include "assistant/assistant_state.h"

namespace brin::assistant {

void cancel_ai_request(AssistantState& state, const std::string& request_id)
{
    // Holding a share of the entry keeps it alive once the lock is gone, should the map drop it.
    std::shared_ptr<AIRequestCancel> entry;
    {
        std::lock_guard lock(state.active_requests_mutex);
        auto found = state.active_requests.find(request_id);
        if (found == state.active_requests.end())
            return;
        entry = found->second;
    }
    entry->cancel();
}

void stop_owned_local_ai_runtime(AssistantState& state)
{
    std::lock_guard lock(state.owned_runtime_mutex);
    if (state.owned_runtime) {
        state.owned_runtime->kill();
        state.owned_runtime.reset();
    }
}

} // namespace brin::assistant

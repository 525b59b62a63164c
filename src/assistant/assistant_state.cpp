#include "assistant/assistant_state.h"

namespace brin::assistant {

void AIRequestCancel::cancel()
{
    m_cancelled = true;
    std::function<void()> waker;
    {
        std::lock_guard lock(m_waker_mutex);
        waker = std::exchange(m_waker, nullptr);
    }
    if (waker)
        waker();
}

void AIRequestCancel::set_waker(std::function<void()> waker)
{
    {
        std::lock_guard lock(m_waker_mutex);
        m_waker = waker;
    }
    // A cancel that came before the registration found no waker to call.
    if (m_cancelled && waker)
        waker();
}

void AIRequestCancel::clear_waker()
{
    std::lock_guard lock(m_waker_mutex);
    m_waker = nullptr;
}

void cancel_ai_request(AssistantState& state, const std::string& request_id)
{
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

/*
 * Decides whether an exit goes through from three flags behind one mutex, which each method locks,
 * so calls may come from different threads. Once given, approval is never withdrawn.
 */
#include "lib/app_exit_state.h"

namespace brin::lib {

ExitVerdict AppExitState::on_exit_request()
{
    std::lock_guard lock(m_mutex);
    if (m_flags.exit_approved)
        return ExitVerdict::LetThrough;
    if (m_flags.renderer_ready)
        return ExitVerdict::HoldAndAsk;
    m_flags.exit_pending = true;
    return ExitVerdict::Hold;
}

bool AppExitState::renderer_ready()
{
    std::lock_guard lock(m_mutex);
    m_flags.renderer_ready = true;
    bool ask = m_flags.exit_pending && !m_flags.exit_approved;
    // Cleared once reported, so a second ready report without a new request in between does not
    // prompt again.
    m_flags.exit_pending = false;
    return ask;
}

void AppExitState::approve()
{
    std::lock_guard lock(m_mutex);
    m_flags.exit_approved = true;
    m_flags.exit_pending = false;
}

void AppExitState::renderer_lost()
{
    std::lock_guard lock(m_mutex);
    m_flags.renderer_ready = false;
}

AppExitState::Flags AppExitState::flags() const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

} // namespace brin::lib

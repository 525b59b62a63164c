/*
 * Turns install progress into the page's JSON and drops download events that come too close
 * together.
 */
#include "export/installer/install_progress.h"

namespace brin::installer {

std::string_view phase_name(InstallPhase phase)
{
    switch (phase) {
    case InstallPhase::Metadata: return "metadata";
    case InstallPhase::Download: return "download";
    case InstallPhase::Verify: return "verify";
    case InstallPhase::Install: return "install";
    case InstallPhase::Complete: return "complete";
    }
    return "metadata";
}

support::Json InstallProgress::to_json() const
{
    return support::Json {
        { "phase", phase_name(phase) },
        { "status", status },
        { "completed", completed },
        { "total", total },
        { "canCancel", can_cancel },
        { "canResume", can_resume },
    };
}

bool DownloadProgressThrottle::should_report(std::uint64_t position, std::uint64_t size, Clock::time_point now)
{
    // With the last event at 0 ms, a chunk at 150 ms is dropped and one at 200 ms passes.
    if (now - m_last_event < std::chrono::milliseconds(200) && position != size)
        return false;
    // Only reported chunks move this time, so dropped ones never delay the next event.
    m_last_event = now;
    return true;
}

} // namespace brin::installer

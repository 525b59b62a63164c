#pragma once
// The progress payload both installers send to the page, and the throttle
// that limits download events to one per 200 ms.

#include "support/command_args.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brin::installer {

enum class InstallPhase { Metadata, Download, Verify, Install, Complete };

std::string_view phase_name(InstallPhase phase);

struct InstallProgress {
    InstallPhase phase { InstallPhase::Metadata };
    std::string status;
    std::uint64_t completed { 0 };
    std::uint64_t total { 0 };
    bool can_cancel { false };
    bool can_resume { false };

    /// {"phase","status","completed","total","canCancel","canResume"} in that order.
    support::Json to_json() const;
};

/// Decides which written chunks of a download are reported: the first one,
/// then at most one every 200 ms, and always the one that completes the file.
class DownloadProgressThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit DownloadProgressThrottle(Clock::time_point now = Clock::now())
        : m_last_event(now - std::chrono::seconds(1))
    {
    }

    bool should_report(std::uint64_t position, std::uint64_t size, Clock::time_point now = Clock::now());

private:
    Clock::time_point m_last_event;
};

} // namespace brin::installer

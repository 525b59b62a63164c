#pragma once
// How long work off the main loop (a search, a first index build) tells
// its caller how far it got, and hears that it should stop.

#include <chrono>
#include <cstddef>
#include <functional>

namespace brin::support {

/// Reports come at most this often, so the page is never flooded.
inline constexpr auto report_interval = std::chrono::milliseconds(250);

/// `report` hears the number of items done and to do; once `cancelled`
/// answers true, no further item is started. Either may be empty.
struct ProgressControl {
    std::function<void(std::size_t done, std::size_t total)> report;
    std::function<bool()> cancelled;

    bool stop_asked() const { return cancelled && cancelled(); }
    void tell(std::size_t done, std::size_t total) const
    {
        if (report)
            report(done, total);
    }
};

/// Says when the next report is due: one `report_interval` after the last.
class ReportClock {
public:
    bool due()
    {
        auto now = std::chrono::steady_clock::now();
        if (now < m_next)
            return false;
        m_next = now + report_interval;
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_next = std::chrono::steady_clock::now() + report_interval;
};

} // namespace brin::support

#pragma once
// The searches of the sidebar that the page may stop by the id it gave
// them: a search holds its flag here while it runs. A stop that arrives
// before its search has started (the search waits for a thread) is kept
// for it, a few at most.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brin::workspace {

class SearchStops {
public:
    /// The flag of the search `id`, raised already when it was stopped before.
    std::shared_ptr<const std::atomic<bool>> begin(const std::string& id);
    /// The search `id` ended.
    void end(const std::string& id);
    void stop(const std::string& id);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> m_running;
    std::deque<std::string> m_early;
};

} // namespace brin::workspace

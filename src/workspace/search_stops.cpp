/*
 * Keeps one shared atomic flag per running search, with one mutex guarding both containers. begin
 * hands the flag out, stop raises it and end forgets it, though a holder's pointer stays valid.
 */
#include "workspace/search_stops.h"

#include <algorithm>

namespace brin::workspace {

namespace {

constexpr std::size_t kept_early_stops = 16;

} // namespace

std::shared_ptr<const std::atomic<bool>> SearchStops::begin(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto early = std::find(m_early.begin(), m_early.end(), id);
    if (early != m_early.end()) {
        m_early.erase(early);
        *flag = true;
    }
    m_running[id] = flag;
    return flag;
}

void SearchStops::end(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_running.erase(id);
}

void SearchStops::stop(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    if (auto running = m_running.find(id); running != m_running.end()) {
        *running->second = true;
        return;
    }
    // Stops for searches that already ended land here too, so beyond 16 the oldest is dropped.
    m_early.push_back(id);
    if (m_early.size() > kept_early_stops)
        m_early.pop_front();
}

} // namespace brin::workspace

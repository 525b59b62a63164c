#include "index/index_cache.h"

#include <algorithm>

namespace brin::index {

support::Result<std::shared_ptr<const IndexSnapshot>> IndexCache::refresh(const std::vector<std::string>& roots, const IndexBudgets& budgets)
{
    auto canonical = BRIN_TRY(canonical_index_roots(roots, budgets));
    std::shared_ptr<std::mutex> refreshing;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_warm.begin(), m_warm.end(), [&](const Warm& warm) { return warm.roots == canonical && warm.budgets == budgets; });
        if (found == m_warm.end()) {
            m_warm.push_front({ canonical, budgets, nullptr });
            if (m_warm.size() > m_kept)
                m_warm.pop_back();
        } else {
            m_warm.splice(m_warm.begin(), m_warm, found);
        }
        refreshing = m_warm.front().refreshing;
    }

    std::lock_guard refresh_lock(*refreshing);
    std::shared_ptr<const IndexSnapshot> previous;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& warm : m_warm)
            if (warm.refreshing == refreshing)
                previous = warm.snapshot;
    }
    auto snapshot = build_index_snapshot(canonical, budgets, previous);
    {
        // Dropped meanwhile when other roots were asked for: the answer
        // stands, it is just not kept.
        std::lock_guard lock(m_mutex);
        for (auto& warm : m_warm)
            if (warm.refreshing == refreshing)
                warm.snapshot = snapshot;
    }
    return snapshot;
}

IndexCache& shared_index_cache()
{
    static IndexCache cache;
    return cache;
}

} // namespace brin::index

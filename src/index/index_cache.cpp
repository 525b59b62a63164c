/*
 * Serves snapshots from a short list of root sets and rebuilds them under two kinds of lock.
 * `m_mutex` guards the list, the build numbers and the watcher, and is held only for short steps.
 * Each entry's `refreshing` mutex is held for a whole build, so `stop` and `watch` get through
 * while one runs.
 */
#include "index/index_cache.h"

#include <algorithm>

namespace brin::index {

support::Result<std::shared_ptr<const IndexSnapshot>> IndexCache::refresh(const std::vector<std::string>& roots, const IndexBudgets& budgets)
{
    auto canonical = BRIN_TRY(canonical_index_roots(roots, budgets));
    std::shared_ptr<std::mutex> refreshing;
    std::uint64_t stopped_before = 0;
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
        // The shared pointer keeps the mutex alive if another call drops the entry while this one
        // waits.
        refreshing = m_warm.front().refreshing;
        // Read before waiting: if it is 0 here and 1 once the lock is held, a build was stopped in
        // between and its partial answer is returned. A later call reads 1 both times and builds
        // on.
        stopped_before = m_warm.front().stopped;
    }

    std::lock_guard refresh_lock(*refreshing);
    std::shared_ptr<const IndexSnapshot> previous;
    std::uint64_t build = 0;
    support::CancelFlag stopping;
    std::shared_ptr<const BuildWatch> watch;
    {
        std::lock_guard lock(m_mutex);
        if (auto* warm = warm_of(refreshing)) {
            previous = warm->snapshot;
            // The user stopped the build this refresh waited for: its
            // answer stands until asked again.
            if (previous && previous->cancelled && warm->stopped != stopped_before)
                return previous;
            if (!previous || previous->cancelled) {
                // Counting starts at 1, so 0 can mean that no first build runs.
                build = warm->build = ++m_builds;
                stopping = warm->stopping = support::new_cancel_flag();
                // Holds the watcher for the whole build, so its callbacks stay valid if its owner
                // lets go.
                watch = m_watch.lock();
            }
        }
    }
    support::ProgressControl control;
    if (build != 0)
        control = {
            .report = [&](std::size_t indexed, std::size_t total) {
                if (watch && watch->progress)
                    watch->progress(build, indexed, total);
            },
            .cancelled = [&] { return stopping->load(); },
        };
    auto snapshot = build_index_snapshot(canonical, budgets, previous, control);
    {
        // Dropped meanwhile when other roots were asked for: the answer
        // stands, it is just not kept.
        std::lock_guard lock(m_mutex);
        if (auto* warm = warm_of(refreshing)) {
            warm->snapshot = snapshot;
            warm->build = 0;
            warm->stopping = nullptr;
            if (snapshot->cancelled)
                ++warm->stopped;
        }
    }
    // Called without `m_mutex`, so the callback may call `stop` or `watch`. `refreshing` is still
    // held: refreshing the same roots from here could deadlock.
    if (build != 0 && watch && watch->ended)
        watch->ended(build, snapshot->cancelled);
    return snapshot;
}

void IndexCache::watch(const std::shared_ptr<const BuildWatch>& watch)
{
    std::lock_guard lock(m_mutex);
    m_watch = watch;
}

void IndexCache::stop(std::uint64_t build)
{
    std::lock_guard lock(m_mutex);
    // Idle entries have build 0 and a null flag; without the zero check, `stop(0)` would
    // dereference it.
    for (auto& warm : m_warm)
        if (build != 0 && warm.build == build)
            *warm.stopping = true;
}

IndexCache::Warm* IndexCache::warm_of(const std::shared_ptr<std::mutex>& refreshing)
{
    for (auto& warm : m_warm)
        if (warm.refreshing == refreshing)
            return &warm;
    return nullptr;
}

IndexCache& shared_index_cache()
{
    static IndexCache cache;
    return cache;
}

} // namespace brin::index

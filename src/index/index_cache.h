#pragma once
// The warm index: the last few sets of roots asked for, each with its
// latest snapshot. A refresh walks the roots again and reads only the files
// that changed since (see index_builder.h), so repeated scans, queries,
// backlinks and rename plans cost a walk, not a full read. Only a few sets
// are kept; the one least recently asked for is dropped first.
//
// A first build (the roots not yet read, or their last build stopped
// midway) gets a number and is heard by the cache's watcher as it goes,
// whoever asked for it; `stop` with that number ends it with the documents
// read by then. The refreshes that waited for it take that answer; the
// next refresh goes on from it, reading only what is left.
//
//   auto snapshot = BRIN_TRY(shared_index_cache().refresh({ "/home/me/notes" }));

#include "index/index_builder.h"
#include "support/cancel_flag.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace brin::index {

/// Hears the first builds of the cache's roots: how many documents are
/// read of those found so far (at most every report interval, from the
/// building thread), then that the build ended, `stopped` when by `stop`.
struct BuildWatch {
    std::function<void(std::uint64_t build, std::size_t indexed, std::size_t total)> progress;
    std::function<void(std::uint64_t build, bool stopped)> ended;
};

class IndexCache {
public:
    explicit IndexCache(std::size_t kept_root_sets = 3) : m_kept(kept_root_sets) {}
    IndexCache(const IndexCache&) = delete;
    IndexCache& operator=(const IndexCache&) = delete;

    /// The current index of `roots`. Refreshes of the same roots run one
    /// at a time; others run side by side.
    support::Result<std::shared_ptr<const IndexSnapshot>> refresh(const std::vector<std::string>& roots, const IndexBudgets& budgets = {});

    /// First builds are heard by `watch` while it lives.
    void watch(const std::shared_ptr<const BuildWatch>& watch);

    /// Stops the first build `build`; nothing when it is not running.
    void stop(std::uint64_t build);

private:
    struct Warm {
        std::vector<std::string> roots;
        IndexBudgets budgets;
        std::shared_ptr<const IndexSnapshot> snapshot;
        std::shared_ptr<std::mutex> refreshing = std::make_shared<std::mutex>();
        /// The first build running, with its stop flag (0 when none).
        std::uint64_t build = 0;
        support::CancelFlag stopping {};
        /// Counts the builds stopped midway.
        std::uint64_t stopped = 0;
    };

    Warm* warm_of(const std::shared_ptr<std::mutex>& refreshing);

    std::size_t m_kept;
    std::mutex m_mutex;
    std::uint64_t m_builds = 0;
    std::weak_ptr<const BuildWatch> m_watch;
    /// Most recently asked for first.
    std::list<Warm> m_warm;
};

/// The process's own cache, used by the index and rename commands.
IndexCache& shared_index_cache();

} // namespace brin::index

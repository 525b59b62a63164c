#pragma once
// The warm index: the last few sets of roots asked for, each with its
// latest snapshot. A refresh walks the roots again and reads only the files
// that changed since (see index_builder.h), so repeated scans, queries,
// backlinks and rename plans cost a walk, not a full read. Only a few sets
// are kept; the one least recently asked for is dropped first.
//
//   auto snapshot = BRIN_TRY(shared_index_cache().refresh({ "/home/me/notes" }));

#include "index/index_builder.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace brin::index {

class IndexCache {
public:
    explicit IndexCache(std::size_t kept_root_sets = 3) : m_kept(kept_root_sets) {}
    IndexCache(const IndexCache&) = delete;
    IndexCache& operator=(const IndexCache&) = delete;

    /// The current index of `roots`. Refreshes of the same roots run one
    /// at a time; others run side by side.
    support::Result<std::shared_ptr<const IndexSnapshot>> refresh(const std::vector<std::string>& roots, const IndexBudgets& budgets = {});

private:
    struct Warm {
        std::vector<std::string> roots;
        IndexBudgets budgets;
        std::shared_ptr<const IndexSnapshot> snapshot;
        std::shared_ptr<std::mutex> refreshing = std::make_shared<std::mutex>();
    };

    std::size_t m_kept;
    std::mutex m_mutex;
    /// Most recently asked for first.
    std::list<Warm> m_warm;
};

/// The process's own cache, used by the index and rename commands.
IndexCache& shared_index_cache();

} // namespace brin::index

#pragma once
// The workspace index of one to eight roots, walked depth first in sorted
// name order, every Markdown document read within fixed budgets and passed
// through the metadata extraction. Only the root checks fail a build;
// everything met during the walk is counted, warned about or stops the
// walk with `truncated`.
//
//   auto index = BRIN_TRY(build_workspace_index({ "/home/me/notes" }));
//
// A build may start from an earlier snapshot of the same roots: every
// file is still found by the walk, but one whose device, inode, size,
// modification and change times are those of the earlier read is not read
// again. A file changed shortly before the earlier walk started is read
// again all the same, since a second change within the same tick of the
// file system's clock leaves its times as they were.
//
// The walk runs on the calling thread; reading and extracting the
// documents it finds run on a few worker threads of the builder's own
// (never the shared blocking pool, so saves are not queued behind a scan).
// The result is always the one a fully sequential build from nothing
// gives.

#include "index/snapshot.h"
#include "support/progress.h"
#include "support/result.h"

#include <memory>

#include <cstdint>
#include <string>
#include <vector>

namespace brin::index {

/// One fewer than the cores (the walk has its own thread), at most seven.
std::size_t default_extraction_workers();

struct IndexBudgets {
    std::size_t max_roots = 8;
    std::size_t max_root_chars = 4096;
    std::uint64_t max_file_bytes = 2097152;
    std::uint64_t max_total_bytes = 134217728;
    std::uint64_t max_directories = 20000;
    std::uint64_t max_entries = 50000;
    std::uint64_t max_documents = 10000;
    std::size_t max_depth = 16;
    std::size_t max_warnings = 32;
    /// Threads that read and extract documents beside the walk; with none
    /// the walk does everything itself.
    std::size_t extraction_workers = default_extraction_workers();
    bool operator==(const IndexBudgets&) const = default;
};

/// The roots in the order and form the index gives them: canonical, each
/// once, sorted by path components. Fails as a build fails on bad roots.
support::Result<std::vector<std::string>> canonical_index_roots(const std::vector<std::string>& roots, const IndexBudgets& budgets);

/// Builds the index of canonical roots, reusing what `previous` (a snapshot
/// of the same roots with the same budgets, or null) read of files that did
/// not change. The same snapshot is returned when nothing changed.
/// `control` hears, on the calling thread, how many documents are read of
/// those the walk has found so far: at most every report interval, and once
/// the walk has found them all. Once it asks to stop, the build ends with
/// the documents read by then, marked `cancelled`.
std::shared_ptr<const IndexSnapshot> build_index_snapshot(const std::vector<std::string>& canonical_roots,
    const IndexBudgets& budgets, const std::shared_ptr<const IndexSnapshot>& previous, const support::ProgressControl& control = {});

/// A build from nothing, as plain records.
support::Result<WorkspaceIndex> build_workspace_index(const std::vector<std::string>& roots, const IndexBudgets& budgets = {});

} // namespace brin::index

#pragma once
// The workspace index, rebuilt from disk on every call: one to eight roots
// walked depth first in sorted name order, every Markdown document read
// within fixed budgets and passed through the metadata extraction. Only the
// root checks fail a build; everything met during the walk is counted,
// warned about or stops the walk with `truncated`.
//
//   auto index = BRIN_TRY(build_workspace_index({ "/home/me/notes" }));
//
// The walk runs on the calling thread; reading and extracting the
// documents it finds run on a few worker threads of the builder's own
// (never the shared blocking pool, so saves are not queued behind a scan).
// The result is always the one a fully sequential build gives.

#include "index/records.h"
#include "support/result.h"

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
};

support::Result<WorkspaceIndex> build_workspace_index(const std::vector<std::string>& roots);

/// The same build with other budgets, so tests can reach the large ones
/// with small fixtures.
support::Result<WorkspaceIndex> build_workspace_index(const std::vector<std::string>& roots, const IndexBudgets& budgets);

/// The scan command's answer, `workspace_index_json` of the same build.
/// Each worker writes the JSON of the documents it extracts, so the
/// records are never all held beside their JSON and the main thread only
/// assembles.
support::Result<support::Json> workspace_index_reply(const std::vector<std::string>& roots, const IndexBudgets& budgets = {});

} // namespace brin::index

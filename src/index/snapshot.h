#pragma once
// One answer's view of the workspace index: the documents of a set of
// roots, in answer order, with the walk's counters. A snapshot never
// changes once built; the next build of the same roots shares every entry
// whose file did not change. Lookup maps for backlinks and queries are
// built on first use and kept with the snapshot.

#include "index/records.h"
#include "index/stored_document.h"
#include "support/command_args.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brin::index {

/// The state of a file as the walk saw it. A file whose key is unchanged
/// since it was read (and that was not changed too close to that read to
/// tell) holds the same bytes.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileKey&) const = default;
};

/// One document of the index with what the answers look it up by.
struct IndexEntry {
    FileKey file;
    StoredDocument document;
};

/// Builds the entry of an extracted document.
IndexEntry make_index_entry(const IndexDocument& document, const FileKey& file);

struct LinkMaps;

struct IndexSnapshot {
    std::vector<std::string> roots;
    std::vector<std::shared_ptr<const IndexEntry>> documents;
    IndexStats stats;
    bool truncated = false;
    /// Stopped by its caller (and so truncated too): it holds the documents
    /// read by then, which the next build takes over.
    bool cancelled = false;
    std::vector<std::string> warnings;
    /// When the walk that made it started, in nanoseconds of the coarse
    /// wall clock that file times are taken from.
    std::int64_t walk_started_ns = 0;

    IndexSnapshot();
    ~IndexSnapshot();
    IndexSnapshot(const IndexSnapshot&) = delete;
    IndexSnapshot& operator=(const IndexSnapshot&) = delete;

    /// The lookup maps, built by the first caller.
    const LinkMaps& maps() const;

private:
    mutable std::once_flag m_maps_built;
    mutable std::unique_ptr<LinkMaps> m_maps;
};

/// The scan reply, written straight from the records.
support::JsonText scan_reply_text(const IndexSnapshot& snapshot);

/// The snapshot as plain records.
WorkspaceIndex workspace_index_of(const IndexSnapshot& snapshot);

} // namespace brin::index

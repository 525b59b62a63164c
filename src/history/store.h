#pragma once
// The version history store: before the desktop edition overwrites a
// document it keeps the previous content here, as one file per version
// under the application data folder:
//
//   <data>/version-history/<sha256 of the document path>/<id>.snapshot
//
// Each file is a JSON header line (its summary) followed by the content.
// The folder listing is the truth; a small index beside the versions
// (version_index.h) spares a listing from reading them while it matches
// the folder. Reading a version checks its size and digest. A file that
// fails the check is moved into ".corrupt/" beside it, never deleted. Each
// document keeps its 50 newest versions within 64 MiB.
//
// A version file is written whole under a temporary name (never ending in
// ".snapshot"), linked into place without replacing anything and then
// flushed with its folder, so a listing never sees half a version and an
// id is claimed by that link. The temporary name and the versions pruning
// drops are removed on the background thread (workspace/background_queue.h),
// which listings and reads wait for. Temporaries of a process that died are
// removed by the next listing. Folders are 0700 and files 0600.
//
//   auto root = BRIN_TRY(version_history_root());
//   BRIN_TRY(snapshot_document_version(root, canonical_path, old_text, old_mtime));
//
// Callers pass the canonical path the document guard returned, so one
// document has one folder whatever name it was opened by.

#include "history/version_header.h"
#include "support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace brin::history {

inline constexpr std::uint64_t version_content_limit = 16777216;
inline constexpr std::uint64_t version_file_limit = 16777216 + 4096;
inline constexpr std::size_t version_header_limit = 4096;
inline constexpr std::size_t versions_kept = 50;
inline constexpr std::uint64_t version_bytes_kept = 67108864;
inline constexpr std::size_t listing_entry_limit = 512;

struct HistoryVersion {
    HistoryVersionSummary summary;
    std::string content;  // the bytes as they were on disk
};

/// The application data folder joined with "version-history" (not created).
support::Result<std::string> version_history_root();

std::string document_history_dir(std::string_view root, std::string_view document);

/// `<id>.snapshot` in the document's folder, for ids of 1 to 80 ASCII
/// digits and hyphens; anything else is "invalid history version identifier".
support::Result<std::string> history_version_path(std::string_view root, std::string_view document, std::string_view id);

std::string sha256_hex(std::string_view bytes);

/// 1 to 80 ASCII digits and hyphens.
bool is_valid_version_id(std::string_view id);

/// One version file, checked: size, header, length and digest.
support::Result<HistoryVersion> read_history_version(const std::string& path);

/// Writes a new version file at `path` (which must not exist yet); the
/// error code tells an existing name (EEXIST) from other failures.
std::error_code write_history_version_file(const std::string& path, const HistoryVersionSummary& summary, std::string_view content);

enum class Listing {
    /// Summaries from the index while it matches the folder.
    indexed,
    /// Every version file read and checked (and the index written anew).
    verified,
};

/// Every readable version, newest first; broken files met on the way are
/// quarantined.
support::Result<std::vector<HistoryVersionSummary>> list_history_versions(std::string_view root, std::string_view document,
    Listing listing = Listing::indexed);

/// The first min(limit, 50) entries of the listing.
support::Result<std::vector<HistoryVersionSummary>> recent_history_versions(std::string_view root, std::string_view document,
    std::uint64_t limit);

/// Keeps the 50 newest versions whose sizes fit in 64 MiB.
support::Result<void> prune_document_history(std::string_view root, std::string_view document);

/// A version just stored, with the pruning it calls for still to run.
struct StoredVersion {
    /// None when the content equalled the newest version.
    std::optional<HistoryVersionSummary> summary;
    std::string root;
    std::string document;
    /// The listing made before the store, plus the new version.
    std::vector<HistoryVersionSummary> listing;

    /// Queues the deletion of what the keeping rule drops from `listing`
    /// on the background thread (workspace/background_queue.h); listings
    /// and reads wait for it.
    void prune() const;
};

/// Stores `content` as a new version unless it equals the newest one,
/// and flushes it and its folder; pruning is left to the caller, so that a
/// save can replace its document first.
support::Result<StoredVersion> store_document_version(std::string_view root, std::string_view document, std::string_view content,
    std::optional<std::uint64_t> source_modified_ms);

/// Stores `content` as a new version unless it equals the newest one
/// (then answers none), flushes it and its folder, then queues the pruning.
support::Result<std::optional<HistoryVersionSummary>> snapshot_document_version(std::string_view root, std::string_view document,
    std::string_view content, std::optional<std::uint64_t> source_modified_ms);

/// Creates a history folder (and missing parents) with mode 0700, flushing
/// each new folder's entry to disk.
support::Result<void> ensure_private_folder(const std::string& path);

} // namespace brin::history

#pragma once
// A small index beside a document's versions, so that a save does not read
// and hash every stored version: one header line per version (id, time,
// size, source time, digest), rewritten after every snapshot and prune.
// The folder stays the truth: the index is trusted only when it names
// exactly the version files there, each of the size its summary implies;
// otherwise the listing reads every version as before and writes the index
// anew. A missing, stale or damaged index costs one full read and never
// hides or loses a version.

#include "history/version_header.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::history {

inline constexpr std::string_view version_index_name = "versions.index";

/// The summaries held by the index of `folder` when it matches the version
/// files found there (`snapshot_names`, in any order); none when the index
/// is missing, unreadable or does not match.
std::optional<std::vector<HistoryVersionSummary>> read_version_index(const std::string& folder, std::vector<std::string> snapshot_names);

/// Replaces the index of `folder` with one holding `versions`; an empty
/// list removes it. It goes through a temporary file and a rename but is
/// not flushed, and a failure is not reported: an index that is lost or
/// stale is rebuilt by the next listing.
void write_version_index(const std::string& folder, const std::vector<HistoryVersionSummary>& versions);

} // namespace brin::history

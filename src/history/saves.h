#pragma once
// Writing a document so that nothing the user wrote is lost: the current
// content becomes a version before it is replaced, and restoring a version
// keeps the text it replaces as a version too.

#include "history/version_header.h"
#include "support/result.h"
#include "workspace/file_operation_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::history {

/// Refuses text over 16 MiB, guards the path, does nothing when the file
/// already holds exactly `contents`, keeps the current content as a
/// version (only a document that does not exist yet skips this; any other
/// failure to read it fails the save), then replaces the file atomically.
/// A note written the first time is readable by its owner alone; any other
/// new file (an export) gets 0666 less the umask; an existing file keeps
/// its permission bits.
support::Result<void> write_text_atomic(std::string_view history_root, std::string_view path, std::string_view contents);

struct RestoreOutcome {
    std::string restored_version;
    std::string current_sha256;
};

/// Writes a version back over the document after checking that the
/// document's digest is still `expected_sha256` (lower-case hex), keeping
/// the current text as a version first.
support::Result<RestoreOutcome> restore_document_version(std::string_view history_root, std::string_view path,
    std::string_view version_id, std::string_view expected_sha256);

/// The newest versions of a document (`limit` absent: 30; at most 50).
support::Result<std::vector<HistoryVersionSummary>> list_document_versions(std::string_view history_root, std::string_view path,
    std::optional<std::uint64_t> limit);

struct VersionText {
    HistoryVersionSummary summary;
    std::string contents;  // invalid UTF-8 shown as U+FFFD
};

support::Result<VersionText> read_document_version(std::string_view history_root, std::string_view path, std::string_view version_id);

/// Renames the open document inside its folder and carries its history
/// along; when the history cannot follow, the rename is undone.
support::Result<workspace::FileOperationResult> rename_document_file(std::string_view history_root, std::string_view path,
    std::string_view new_name);

} // namespace brin::history

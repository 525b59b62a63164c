#include "history/saves.h"

#include "history/store.h"
#include "support/documents.h"
#include "support/utf8.h"
#include "workspace/document_io.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"

#include <sys/stat.h>

namespace brin::history {

using support::Error;
using support::Result;

Result<void> write_text_atomic(std::string_view history_root, std::string_view path, std::string_view contents)
{
    if (contents.size() > workspace::document_safety_limit)
        return Error(workspace::document_limit_message());
    auto canonical = BRIN_TRY(workspace::guard_document_path(path));
    // A note saved the first time is its owner's alone; a page, a board or a
    // theme saved as an export is created as the umask says.
    auto access = support::is_supported_document(canonical) ? workspace::NewFileAccess::OwnerOnly : workspace::NewFileAccess::Umask;
    struct stat info {};
    if (stat(canonical.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Error(workspace::last_io_error_text());
        return workspace::replace_document_atomically(canonical, contents, access);
    }
    auto current = BRIN_TRY(workspace::read_document_with_mtime(canonical));
    if (current.bytes == contents)
        return {};
    // The new text heads for the disk while the old one is kept as a
    // version; the document is replaced only once that version is stored,
    // and the versions the store pushes out are deleted after that.
    auto replacement = BRIN_TRY(workspace::PreparedReplacement::prepare(canonical, contents, access));
    // Text larger than a version may hold is written without one.
    if (current.bytes.size() > version_content_limit)
        return replacement.commit();
    auto stored = BRIN_TRY(store_document_version(history_root, canonical, current.bytes, current.modified_ms));
    auto committed = replacement.commit();
    stored.prune();
    return committed;
}

Result<RestoreOutcome> restore_document_version(std::string_view history_root, std::string_view path, std::string_view version_id,
    std::string_view expected_sha256)
{
    auto canonical = BRIN_TRY(workspace::guard_document_path(path));
    auto version_path = BRIN_TRY(history_version_path(history_root, canonical, version_id));
    auto version = BRIN_TRY(read_history_version(version_path));
    auto current = BRIN_TRY(workspace::read_document_with_mtime(canonical));
    if (expected_sha256.size() != 64 || sha256_hex(current.bytes) != expected_sha256)
        return Error("document changed after the restore preview; nothing was overwritten");
    BRIN_TRY(snapshot_document_version(history_root, canonical, current.bytes, current.modified_ms));
    if (auto replaced = workspace::replace_document_atomically(canonical, version.content); !replaced)
        return replaced.error();
    return RestoreOutcome { version.summary.id, version.summary.sha256 };
}

Result<std::vector<HistoryVersionSummary>> list_document_versions(std::string_view history_root, std::string_view path,
    std::optional<std::uint64_t> limit)
{
    auto canonical = BRIN_TRY(workspace::guard_document_path(path));
    return recent_history_versions(history_root, canonical, limit.value_or(30));
}

Result<VersionText> read_document_version(std::string_view history_root, std::string_view path, std::string_view version_id)
{
    auto canonical = BRIN_TRY(workspace::guard_document_path(path));
    auto version_path = BRIN_TRY(history_version_path(history_root, canonical, version_id));
    auto version = BRIN_TRY(read_history_version(version_path));
    return VersionText { std::move(version.summary), support::make_valid_utf8(version.content) };
}

} // namespace brin::history

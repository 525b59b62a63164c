#pragma once
// Reading a document whole and replacing it atomically: the two building
// blocks of every save and restore.

#include "support/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brin::workspace {

/// Largest document written or read by a save, a restore or a hash: the
/// largest note the window opens (20 MiB), so that every note it opens can
/// be saved.
inline constexpr std::uint64_t document_safety_limit = 20971520;

struct DocumentContent {
    std::string bytes;
    std::optional<std::uint64_t> modified_ms;
};

/// The bytes and modification time of a regular file (a final symbolic
/// link is not followed) of at most `document_safety_limit` bytes.
support::Result<DocumentContent> read_document_with_mtime(std::string_view path);

/// Who may read a file that a replacement creates: its owner alone (0600:
/// a note saved the first time), or whoever the umask lets (0666 less the
/// umask: an exported page, which a web server must be able to serve).
/// A file that exists keeps its permission bits either way.
enum class NewFileAccess { OwnerOnly, Umask };

/// Writes `bytes` to a new temporary file in the document's folder
/// (exclusive), gives it the old file's permission bits, flushes it,
/// renames it over the document and flushes the folder. A reader sees the
/// old or the new document, never a mix; on failure the temporary file is
/// removed and the document is unchanged. A new file gets the mode that
/// `access` says. Owner, group and other metadata of the old file are not
/// carried over.
support::Result<void> replace_document_atomically(std::string_view path, std::string_view bytes,
    NewFileAccess access = NewFileAccess::OwnerOnly);

/// The same replacement in two steps, so that other work can run while the
/// new text is on its way to the disk: `prepare` writes the temporary file
/// and starts its flush on the background thread (background_queue.h);
/// `commit` waits for that flush, renames and flushes the folder. Dropped
/// without a commit, it waits for the flush, removes the temporary file and
/// the document stays as it was.
class PreparedReplacement {
public:
    static support::Result<PreparedReplacement> prepare(std::string_view path, std::string_view bytes,
        NewFileAccess access = NewFileAccess::OwnerOnly);

    PreparedReplacement(PreparedReplacement&&) noexcept;
    PreparedReplacement& operator=(PreparedReplacement&&) = delete;
    ~PreparedReplacement();

    support::Result<void> commit();

private:
    struct State;
    explicit PreparedReplacement(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

/// Flushes a folder's entries to stable storage.
support::Result<void> sync_folder(std::string_view folder);

/// "document exceeds the 20971520-byte safety limit".
std::string document_limit_message();

/// Creates `path`, which must not exist yet, never through a link, readable
/// by its owner alone (0600: a new note), and writes `contents`; a file left
/// half-written is removed. An existing
/// file fails with `exists_message`, anything else with the system text.
support::Result<void> create_new_file(const std::string& path, std::string_view contents, std::string_view exists_message);

} // namespace brin::workspace

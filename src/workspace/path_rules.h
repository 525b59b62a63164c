#pragma once
// The two gates every backend operation on the user's files passes.
//
// The workspace gate serves commands that take a root chosen by the user
// and a path below it: `validate_workspace_root`, then
// `check_source_document` for a source and `resolve_destination` for a
// destination, and `ensure_destination_folder` just before a destination
// is really created. The document guard serves commands given one
// document path directly.
//
// Each check returns its path or one message, which callers pass on
// unchanged. Every check refuses a path holding a NUL byte
// (support::check_path_text). Checks only read the file system, except
// `ensure_destination_folder`, which creates missing folders. They are
// advisory: the exclusive create, hard link or exclusive copy that finally
// makes a destination is what refuses a name taken in between.

#include "support/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brin::workspace {

/// Longest root, relative path or document path, in characters.
inline constexpr std::size_t max_path_chars = 4096;
/// Largest source document a workspace file operation changes, and the
/// largest new document or copy it makes.
inline constexpr std::uint64_t mutation_limit = 8388608;

/// The canonical path of an existing folder (symbolic links resolved).
support::Result<std::string> validate_workspace_root(std::string_view root);

/// `root` joined with the normal relative path (an absolute path inside
/// the root is accepted as the equivalent relative one). Refuses "..",
/// a leading ".", NUL bytes and the root itself.
support::Result<std::string> validate_relative_path(std::string_view root, std::string_view relative);

/// A free Markdown destination whose nearest existing folder lies inside
/// the root and is no symbolic link. The path is not made canonical and
/// missing folders are not created.
support::Result<std::string> resolve_destination(std::string_view root, std::string_view relative);

/// Creates the destination's missing folders, then checks again that they
/// resolve inside the root and that the destination is still free.
support::Result<void> ensure_destination_folder(std::string_view root, std::string_view destination);

/// The canonical path of an existing regular Markdown file inside the
/// root, no symbolic link, at most `mutation_limit` bytes.
support::Result<std::string> check_source_document(std::string_view root, std::string_view relative);

/// The canonical path of an existing regular file, or of a missing file in
/// an existing folder; never a symbolic link or another kind of entry.
/// Relative input is accepted (the result is absolute): commands that
/// must refuse it check that themselves.
support::Result<std::string> guard_document_path(std::string_view path);

/// realpath(3): the absolute path with every link resolved, or the
/// system error text.
support::Result<std::string> canonicalize(std::string_view path);

} // namespace brin::workspace

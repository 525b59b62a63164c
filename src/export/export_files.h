#pragma once
// Small file operations of an export run, each reporting the system's
// error text so callers can say which step failed.

#include "support/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brin::exports {

/// Creates or truncates `path` (0666 before the umask) and writes `text`;
/// the error is the system error text.
support::Result<void> write_text_file(const std::filesystem::path& path, std::string_view text);

/// True when something exists at `path` itself (a link is not followed).
bool target_path_exists(const std::filesystem::path& path);

/// Deletes a file, link or whole folder; errors are ignored because the
/// callers are already cleaning up after another outcome.
void remove_path_quietly(const std::filesystem::path& path);

/// The last component of `path` when it is valid UTF-8 and not empty.
std::optional<std::string> utf8_file_name(const std::filesystem::path& path);

/// `path`'s sibling ".{name}.brindlemar-{kind}-{uuid}": where a temporary
/// output or a backup waits beside what it will replace or protect. None
/// when the name is not valid UTF-8.
std::optional<std::filesystem::path> hidden_sibling(const std::filesystem::path& path, std::string_view kind, std::string_view uuid);

} // namespace brin::exports

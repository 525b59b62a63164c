#pragma once
// What counts as a document, and how a path is written as text. Used by
// every subsystem that names documents in its results.

#include "support/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brin::support {

/// True when the last component's extension, lower-cased by Unicode rules,
/// is md, markdown, mdown, mkd or txt. A name whose only dot is its first
/// character (".md") has no extension; the file itself is not consulted.
bool is_supported_document(const std::filesystem::path& path);

/// Refuses a path given as text when it holds a NUL byte: the system calls
/// see only the text before the first NUL, so every check of the whole
/// text would judge another file than the one opened. Every entry point
/// that takes a path from a page (commands, shell services, schemes)
/// passes its paths through here before any other check.
Result<void> check_path_text(std::string_view path);

/// The path's bytes as UTF-8 with invalid sequences replaced by U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

} // namespace brin::support

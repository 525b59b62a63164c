#pragma once
// What counts as a document, and how a path is written as text. Used by
// every subsystem that names documents in its results.

#include <filesystem>
#include <string>

namespace brin::support {

/// True when the last component's extension, lower-cased by Unicode rules,
/// is md, markdown, mdown, mkd or txt. A name whose only dot is its first
/// character (".md") has no extension; the file itself is not consulted.
bool is_supported_document(const std::filesystem::path& path);

/// The path's bytes as UTF-8 with invalid sequences replaced by U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

} // namespace brin::support

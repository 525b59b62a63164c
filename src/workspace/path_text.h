#pragma once
// Paths as byte strings, taken apart the way every workspace check needs:
// repeated and trailing separators are not significant, "." is dropped
// except as the first segment of a relative path, ".." is kept as is.

#include "support/documents.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::workspace {

/// True for md, markdown, mdown and mkd (ASCII case ignored); txt is not.
bool is_markdown_document(std::string_view path);

/// The extension of the file name (text after its last "."), when the
/// name has one; ".bashrc" has none.
std::optional<std::string> extension_of(std::string_view path);

struct PathComponents {
    bool rooted = false;
    /// Names, "..", and "." only as the first element of a relative path.
    std::vector<std::string_view> names;
};

PathComponents components_of(std::string_view path);

/// The path without its last component: "" for a bare name, "/" for a
/// name at the root, none for "/" and "".
std::optional<std::string> parent_of(std::string_view path);

/// The last component when it is a plain name (not "." or "..").
std::optional<std::string> file_name_of(std::string_view path);

/// `base` + "/" + `name` with a single separator between them.
std::string join_path(std::string_view base, std::string_view name);

/// True when both paths have the same bytes or the same component
/// sequence; case matters and the file system is not consulted.
bool same_path(std::string_view a, std::string_view b);

/// The components of `path` after those of `prefix`, when `path` begins
/// with them (compared component by component).
std::optional<std::vector<std::string_view>> strip_path_prefix(std::string_view path, std::string_view prefix);

/// True when `path` begins with every component of `prefix`.
bool path_starts_with(std::string_view path, std::string_view prefix);

/// The path's components joined with "/": names (invalid UTF-8 replaced),
/// "." and ".."; the root is left out, no components give "".
std::string join_path_components(std::string_view path);

/// Every byte but A–Z, a–z, 0–9, "-", ".", "_", "~" and "/" written as
/// "%XX": a path as a link target or a trash record's "Path=" value.
std::string percent_encode_path(std::string_view path);

} // namespace brin::workspace

#pragma once
// The path arithmetic of link rewrites: splitting a target's "?" or "#"
// suffix off, relative paths between folders, and percent-encoding.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brin::workspace {

/// (path part, suffix): the suffix starts at the first "?" or "#".
std::pair<std::string, std::string> strip_link_suffix(std::string_view target);

/// The path from `from_folder` to `to_path` ("../b/c.md"); none when the
/// folder has no component or the result would be empty.
std::optional<std::string> relative_link_path(std::string_view from_folder, std::string_view to_path);

} // namespace brin::workspace

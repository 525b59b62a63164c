#pragma once
// Small text helpers shared by the extraction, the front-matter reader, the
// query and link resolution.

#include <string>
#include <string_view>
#include <vector>

namespace brin::index {

/// Longest title, heading, link target or label the index keeps.
inline constexpr std::size_t max_field_chars = 1024;

/// Cuts at each "\n", dropping a "\r" just before it; a final newline adds
/// no empty line and an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

/// At most the first `limit` characters.
std::string take_chars(std::string_view text, std::size_t limit = max_field_chars);

/// Trims, drops leading "#", trims white space and commas, lower-cases.
std::string normalize_tag(std::string_view text);

/// "#…", "/…", "//…" and targets with a scheme (a ":" before the first
/// "/", "?" or "#") do not name a workspace file.
bool is_external_link_target(std::string_view target);

} // namespace brin::index

#pragma once
// Finding programs on the executable search path (PATH).
//
// Only absolute PATH entries are searched. An empty entry, or one like
// "bin" or ".", would otherwise name the current working folder, and a
// document folder could then supply its own `git` or `pandoc`.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace brin::support {

/// The absolute entries of $PATH, in order, each once.
std::vector<std::filesystem::path> executable_search_dirs();

/// The first `dir/name` over `executable_search_dirs()` that is a regular
/// file (links followed) with an execute permission bit; none otherwise.
/// A name holding "/" is never searched for.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

} // namespace brin::support

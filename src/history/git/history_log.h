#pragma once
// The record format of the document history's `git log` call and its
// parser. Fields are separated by U+001F and records end with U+001E, so
// any author name or subject parses without quoting rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::history {

/// The value of git's --format option (57 characters).
inline constexpr std::string_view git_history_format =
    "%H%x1f%h%x1f%cI%x1f%<(96,trunc)%an%x1f%<(240,trunc)%s%x1e";

struct GitCommit {
    std::string hash;
    std::string short_hash;
    std::string committed_at;
    std::string author;
    std::string summary;

    bool operator==(const GitCommit&) const = default;
};

inline constexpr std::uint64_t default_history_limit = 30;
inline constexpr std::uint64_t max_history_limit = 100;

/// The number of commits to return: the request capped at 100, else 30.
std::uint64_t history_limit(std::optional<std::uint64_t> requested);

/// The commits of git's output, in order. A record without exactly five
/// fields, or whose first field is not a 40- or 64-digit hexadecimal hash,
/// is dropped silently: a subject holding a separator must not break the list.
std::vector<GitCommit> parse_history_log(std::string_view output);

} // namespace brin::history

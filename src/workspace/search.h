#pragma once
// Full-text search of the file sidebar: the lines of the documents below a
// folder that contain a text, ignoring letter case, one hit per line with
// a snippet around the match. It reads the disk on every call, walks the
// folders the tree shows (depth cap, hidden and build folders skipped,
// links to folders as folder_links.h says) in listing order, and stops at the limit,
// saying whether hits lie past it. A query it cannot use gives no hits;
// nothing on disk makes it fail. A caller may hear how far it got and stop
// it midway (SearchControl).

#include "support/json_writer.h"
#include "support/progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::workspace {

struct SearchHit {
    std::string path;
    std::string name;
    std::uint64_t line = 0;  // from 1
    std::string snippet;

    bool operator==(const SearchHit&) const = default;
};

/// The first hits in walk order, and whether the search stopped at its
/// limit with more hits left (false when every hit is in `hits`).
struct SearchResult {
    std::vector<SearchHit> hits;
    bool stopped = false;
    /// Stopped by `SearchControl::cancelled`: `hits` holds those found by then.
    bool cancelled = false;

    bool operator==(const SearchResult&) const = default;
};

/// How a running search reports and stops: `report` hears the number of
/// documents searched and to search, once the walk has listed them and then
/// at most every `support::report_interval`, on the calling thread.
using SearchControl = support::ProgressControl;

/// Files larger than this are skipped unread.
inline constexpr std::uint64_t search_file_cap = 2097152;

/// `limit`: absent means 100, values above 200 count as 200.
SearchResult search_workspace(std::string_view dir, std::string_view query, std::optional<std::uint64_t> limit,
    const SearchControl& control = {});

/// The line itself (trimmed) when it holds at most 240 characters, else a
/// 240-character window starting up to 80 characters before the match,
/// with "…" where the window cuts the line. `chars_before_match` counts
/// characters of the lower-cased line before the match.
std::string search_snippet(std::string_view line, std::size_t chars_before_match);

/// The `search_workspace` reply, written straight from the result:
/// {"hits": [{path, name, line, snippet}…], "stopped": bool}, and
/// "cancelled": true for a cancelled search.
support::JsonText search_reply_text(const SearchResult& result);

} // namespace brin::workspace

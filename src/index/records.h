#pragma once
// The records of the workspace index and the JSON of its replies (the
// document objects are written from their stored form, stored_document.h).

#include "support/json_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brin::index {

struct IndexHeading {
    std::uint8_t level = 1;
    std::string text;
    std::string slug;
    std::uint64_t line = 0;
    bool operator==(const IndexHeading&) const = default;
};

struct IndexLink {
    std::string target;
    std::optional<std::string> label;
    std::uint64_t line = 0;
    bool embed = false;
    bool external = false;
    bool operator==(const IndexLink&) const = default;
};

struct IndexProperty {
    std::string key;
    std::vector<std::string> values;
    bool operator==(const IndexProperty&) const = default;
};

struct IndexDocument {
    std::string root;
    std::string path;
    std::string relative_path;
    std::string name;
    std::string title;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> modified_ms;
    std::vector<IndexHeading> headings;
    std::vector<IndexLink> wiki_links;
    std::vector<IndexLink> markdown_links;
    std::vector<std::string> tags;
    std::vector<IndexProperty> properties;
    bool fields_truncated = false;
    /// Lines of links whose destination could not be placed in the text,
    /// so that a rename cannot rewrite them. Not a field of the JSON: the
    /// scan warns about each instead (`unplaced_link_warning`).
    std::vector<std::uint64_t> unplaced_link_lines;
    bool operator==(const IndexDocument&) const = default;
};

/// Walk counters; each saturates at its maximum.
struct IndexStats {
    std::uint64_t directories_visited = 0;
    std::uint64_t entries_visited = 0;
    std::uint64_t markdown_files_seen = 0;
    std::uint64_t files_indexed = 0;
    std::uint64_t skipped_oversized = 0;
    std::uint64_t skipped_unreadable = 0;
    std::uint64_t duplicate_files = 0;
    std::uint64_t bytes_indexed = 0;
    bool operator==(const IndexStats&) const = default;
};

struct WorkspaceIndex {
    std::vector<std::string> roots;
    std::vector<IndexDocument> documents;
    IndexStats stats;
    bool truncated = false;
    std::vector<std::string> warnings;
    bool operator==(const WorkspaceIndex&) const = default;
};

/// Adds one to a counter unless it is already at its maximum.
inline void saturating_increment(std::uint64_t& counter)
{
    if (counter != UINT64_MAX)
        ++counter;
}
inline void saturating_add(std::uint64_t& counter, std::uint64_t amount)
{
    counter = counter > UINT64_MAX - amount ? UINT64_MAX : counter + amount;
}

/// Writes the `stats` object of the scan reply.
void write_index_stats(support::JsonWriter& out, const IndexStats& stats);
/// Ends the reply of a limited listing (query, backlinks) once its list is
/// written: how many matched, and whether the list or the index behind it
/// stopped short.
support::JsonText finish_listing_reply(
    support::JsonWriter&& out, std::uint64_t total_matches, bool truncated, bool index_truncated);

} // namespace brin::index

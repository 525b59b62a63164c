/*
 * Writes the reply parts that are not tied to one document: the walk's counters as an object of
 * their own, and the closing fields of a limited listing. Both append to a writer the caller has
 * already started.
 */
#include "index/records.h"

namespace brin::index {

using support::JsonWriter;

void write_index_stats(JsonWriter& out, const IndexStats& stats)
{
    out.begin_object();
    out.number_field("directoriesVisited", stats.directories_visited);
    out.number_field("entriesVisited", stats.entries_visited);
    out.number_field("markdownFilesSeen", stats.markdown_files_seen);
    out.number_field("filesIndexed", stats.files_indexed);
    out.number_field("skippedOversized", stats.skipped_oversized);
    out.number_field("skippedUnreadable", stats.skipped_unreadable);
    out.number_field("duplicateFiles", stats.duplicate_files);
    out.number_field("bytesIndexed", stats.bytes_indexed);
    out.end_object();
}

// The caller has begun the reply's object and ended its list; the fields go into that same object
// before it is closed. The text is moved out, so the writer is spent afterwards.
support::JsonText finish_listing_reply(JsonWriter&& out, std::uint64_t total_matches, bool truncated, bool index_truncated)
{
    out.number_field("totalMatches", total_matches);
    out.boolean_field("truncated", truncated);
    out.boolean_field("indexTruncated", index_truncated);
    out.end_object();
    return { std::move(out).text() };
}

} // namespace brin::index

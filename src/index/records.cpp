#include "index/records.h"

namespace brin::index {

using support::JsonWriter;

namespace {

void write_links(JsonWriter& out, const std::vector<IndexLink>& links)
{
    out.begin_array();
    for (const auto& link : links) {
        out.begin_object();
        out.string_field("target", link.target);
        if (link.label)
            out.string_field("label", *link.label);
        out.number_field("line", link.line);
        out.boolean_field("embed", link.embed);
        out.boolean_field("external", link.external);
        out.end_object();
    }
    out.end_array();
}

} // namespace

void write_index_document(JsonWriter& out, const IndexDocument& document)
{
    out.begin_object();
    out.string_field("root", document.root);
    out.string_field("path", document.path);
    out.string_field("relativePath", document.relative_path);
    out.string_field("name", document.name);
    out.string_field("title", document.title);
    out.number_field("bytes", document.bytes);
    if (document.modified_ms)
        out.number_field("modifiedMs", *document.modified_ms);
    out.key("headings");
    out.begin_array();
    for (const auto& heading : document.headings) {
        out.begin_object();
        out.number_field("level", heading.level);
        out.string_field("text", heading.text);
        out.string_field("slug", heading.slug);
        out.number_field("line", heading.line);
        out.end_object();
    }
    out.end_array();
    out.key("wikiLinks");
    write_links(out, document.wiki_links);
    out.key("markdownLinks");
    write_links(out, document.markdown_links);
    out.key("tags");
    out.strings(document.tags);
    out.key("properties");
    out.begin_array();
    for (const auto& property : document.properties) {
        out.begin_object();
        out.string_field("key", property.key);
        out.key("values");
        out.strings(property.values);
        out.end_object();
    }
    out.end_array();
    out.boolean_field("fieldsTruncated", document.fields_truncated);
    out.end_object();
}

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

support::JsonText finish_listing_reply(JsonWriter&& out, std::uint64_t total_matches, bool truncated, bool index_truncated)
{
    out.number_field("totalMatches", total_matches);
    out.boolean_field("truncated", truncated);
    out.boolean_field("indexTruncated", index_truncated);
    out.end_object();
    return { std::move(out).text() };
}

} // namespace brin::index

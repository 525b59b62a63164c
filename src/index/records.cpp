#include "index/records.h"

namespace brin::index {

using support::JsonWriter;

namespace {

void write_links(JsonWriter& out, const std::vector<IndexLink>& links)
{
    out.begin_array();
    for (const auto& link : links) {
        out.begin_object();
        out.key("target");
        out.string(link.target);
        if (link.label) {
            out.key("label");
            out.string(*link.label);
        }
        out.key("line");
        out.number(link.line);
        out.key("embed");
        out.boolean(link.embed);
        out.key("external");
        out.boolean(link.external);
        out.end_object();
    }
    out.end_array();
}

} // namespace

void write_index_document(JsonWriter& out, const IndexDocument& document)
{
    out.begin_object();
    out.key("root");
    out.string(document.root);
    out.key("path");
    out.string(document.path);
    out.key("relativePath");
    out.string(document.relative_path);
    out.key("name");
    out.string(document.name);
    out.key("title");
    out.string(document.title);
    out.key("bytes");
    out.number(document.bytes);
    if (document.modified_ms) {
        out.key("modifiedMs");
        out.number(*document.modified_ms);
    }
    out.key("headings");
    out.begin_array();
    for (const auto& heading : document.headings) {
        out.begin_object();
        out.key("level");
        out.number(heading.level);
        out.key("text");
        out.string(heading.text);
        out.key("slug");
        out.string(heading.slug);
        out.key("line");
        out.number(heading.line);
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
        out.key("key");
        out.string(property.key);
        out.key("values");
        out.strings(property.values);
        out.end_object();
    }
    out.end_array();
    out.key("fieldsTruncated");
    out.boolean(document.fields_truncated);
    out.end_object();
}

void write_index_stats(JsonWriter& out, const IndexStats& stats)
{
    out.begin_object();
    out.key("directoriesVisited");
    out.number(stats.directories_visited);
    out.key("entriesVisited");
    out.number(stats.entries_visited);
    out.key("markdownFilesSeen");
    out.number(stats.markdown_files_seen);
    out.key("filesIndexed");
    out.number(stats.files_indexed);
    out.key("skippedOversized");
    out.number(stats.skipped_oversized);
    out.key("skippedUnreadable");
    out.number(stats.skipped_unreadable);
    out.key("duplicateFiles");
    out.number(stats.duplicate_files);
    out.key("bytesIndexed");
    out.number(stats.bytes_indexed);
    out.end_object();
}

} // namespace brin::index

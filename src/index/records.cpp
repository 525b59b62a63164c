#include "index/records.h"

namespace brin::index {

using support::Json;

Json index_links_json(const std::vector<IndexLink>& links)
{
    Json array = Json::array();
    for (const auto& link : links) {
        Json object = Json::object();
        object["target"] = link.target;
        if (link.label)
            object["label"] = *link.label;
        object["line"] = link.line;
        object["embed"] = link.embed;
        object["external"] = link.external;
        array.push_back(std::move(object));
    }
    return array;
}

Json index_document_json(const IndexDocument& document)
{
    Json object = Json::object();
    object["root"] = document.root;
    object["path"] = document.path;
    object["relativePath"] = document.relative_path;
    object["name"] = document.name;
    object["title"] = document.title;
    object["bytes"] = document.bytes;
    if (document.modified_ms)
        object["modifiedMs"] = *document.modified_ms;
    Json headings = Json::array();
    for (const auto& heading : document.headings) {
        headings.push_back(Json { { "level", heading.level }, { "text", heading.text }, { "slug", heading.slug }, { "line", heading.line } });
    }
    object["headings"] = std::move(headings);
    object["wikiLinks"] = index_links_json(document.wiki_links);
    object["markdownLinks"] = index_links_json(document.markdown_links);
    object["tags"] = document.tags;
    Json properties = Json::array();
    for (const auto& property : document.properties)
        properties.push_back(Json { { "key", property.key }, { "values", property.values } });
    object["properties"] = std::move(properties);
    object["fieldsTruncated"] = document.fields_truncated;
    return object;
}

void write_index_documents(Json& object, const std::vector<IndexDocument>& documents)
{
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(documents.size());
    for (const auto& document : documents)
        array.push_back(index_document_json(document));
    object["documents"] = std::move(array);
}

Json workspace_index_json(const WorkspaceIndex& index)
{
    Json object = Json::object();
    object["roots"] = index.roots;
    write_index_documents(object, index.documents);
    const auto& s = index.stats;
    object["stats"] = Json {
        { "directoriesVisited", s.directories_visited },
        { "entriesVisited", s.entries_visited },
        { "markdownFilesSeen", s.markdown_files_seen },
        { "filesIndexed", s.files_indexed },
        { "skippedOversized", s.skipped_oversized },
        { "skippedUnreadable", s.skipped_unreadable },
        { "duplicateFiles", s.duplicate_files },
        { "bytesIndexed", s.bytes_indexed },
    };
    object["truncated"] = index.truncated;
    object["warnings"] = index.warnings;
    return object;
}

} // namespace brin::index

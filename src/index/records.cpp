#include "index/records.h"


namespace brin::index {

using support::Json;

Json object_with_room(std::size_t keys)
{
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(keys);
    return object;
}

Json index_links_json(std::vector<IndexLink>&& links)
{
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(links.size());
    for (auto& link : links) {
        Json object = object_with_room(link.label ? 5 : 4);
        object["target"] = std::move(link.target);
        if (link.label)
            object["label"] = std::move(*link.label);
        object["line"] = link.line;
        object["embed"] = link.embed;
        object["external"] = link.external;
        array.push_back(std::move(object));
    }
    return array;
}

Json index_document_json(IndexDocument&& document)
{
    Json object = object_with_room(13);
    object["root"] = std::move(document.root);
    object["path"] = std::move(document.path);
    object["relativePath"] = std::move(document.relative_path);
    object["name"] = std::move(document.name);
    object["title"] = std::move(document.title);
    object["bytes"] = document.bytes;
    if (document.modified_ms)
        object["modifiedMs"] = *document.modified_ms;
    Json headings = Json::array();
    headings.get_ref<Json::array_t&>().reserve(document.headings.size());
    for (auto& heading : document.headings) {
        Json entry = object_with_room(4);
        entry["level"] = heading.level;
        entry["text"] = std::move(heading.text);
        entry["slug"] = std::move(heading.slug);
        entry["line"] = heading.line;
        headings.push_back(std::move(entry));
    }
    object["headings"] = std::move(headings);
    object["wikiLinks"] = index_links_json(std::move(document.wiki_links));
    object["markdownLinks"] = index_links_json(std::move(document.markdown_links));
    object["tags"] = std::move(document.tags);
    Json properties = Json::array();
    for (auto& property : document.properties) {
        Json entry = object_with_room(2);
        entry["key"] = std::move(property.key);
        entry["values"] = std::move(property.values);
        properties.push_back(std::move(entry));
    }
    object["properties"] = std::move(properties);
    object["fieldsTruncated"] = document.fields_truncated;
    return object;
}

namespace {

Json index_documents_json(std::vector<IndexDocument>&& documents)
{
    Json array = Json::array();
    auto& items = array.get_ref<Json::array_t&>();
    items.reserve(documents.size());
    for (auto& document : documents) {
        items.push_back(index_document_json(std::move(document)));
        // Release each document as soon as it is written, so a large
        // index is never held twice.
        document = IndexDocument {};
    }
    documents.clear();
    return array;
}

} // namespace

void write_index_documents(Json& object, std::vector<IndexDocument>&& documents)
{
    object["documents"] = index_documents_json(std::move(documents));
}

Json workspace_index_json(WorkspaceIndex&& index)
{
    auto documents = index_documents_json(std::move(index.documents));
    return workspace_index_json(std::move(index), std::move(documents));
}

Json workspace_index_json(WorkspaceIndex&& index, Json documents)
{
    Json object = object_with_room(5);
    object["roots"] = index.roots;
    object["documents"] = std::move(documents);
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

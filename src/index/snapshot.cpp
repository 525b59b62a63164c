#include "index/snapshot.h"

#include "index/link_maps.h"
#include "index/link_resolution.h"
#include "index/unicode_text.h"

#include <tuple>

namespace brin::index {

bool DocumentOrder::operator<(const DocumentOrder& other) const
{
    return std::tie(root, relative_path, path) < std::tie(other.root, other.relative_path, other.path);
}

IndexEntry make_index_entry(IndexDocument&& document, const FileKey& file)
{
    IndexEntry entry;
    entry.file = file;
    entry.order = { lower_case(document.root), lower_case(document.relative_path), document.path };
    entry.wiki_keys.reserve(document.wiki_links.size());
    for (const auto& link : document.wiki_links)
        entry.wiki_keys.push_back(normalize_link_target(link.target));
    entry.markdown_paths.reserve(document.markdown_links.size());
    for (const auto& link : document.markdown_links)
        entry.markdown_paths.push_back(resolve_link_path(document.path, link.target));
    support::JsonWriter out;
    write_index_document(out, document);
    entry.json = std::move(out).text();
    entry.json.shrink_to_fit();
    entry.document = std::move(document);
    return entry;
}

IndexSnapshot::IndexSnapshot() = default;
IndexSnapshot::~IndexSnapshot() = default;

const LinkMaps& IndexSnapshot::maps() const
{
    std::call_once(m_maps_built, [this] { m_maps = std::make_unique<LinkMaps>(build_link_maps(*this)); });
    return *m_maps;
}

support::JsonText scan_reply_text(const IndexSnapshot& snapshot)
{
    support::JsonWriter out;
    // Room for the whole text, so it is never copied while it grows.
    std::size_t bytes = 4096;
    for (const auto& entry : snapshot.documents)
        bytes += entry->json.size() + 1;
    for (const auto* texts : { &snapshot.roots, &snapshot.warnings })
        for (const auto& text : *texts)
            bytes += 2 * text.size() + 8;
    out.reserve(bytes);
    out.begin_object();
    out.key("roots");
    out.strings(snapshot.roots);
    out.key("documents");
    out.begin_array();
    for (const auto& entry : snapshot.documents)
        out.raw(entry->json);
    out.end_array();
    out.key("stats");
    write_index_stats(out, snapshot.stats);
    out.boolean_field("truncated", snapshot.truncated);
    out.key("warnings");
    out.strings(snapshot.warnings);
    out.end_object();
    return { std::move(out).text() };
}

WorkspaceIndex workspace_index_of(const IndexSnapshot& snapshot)
{
    WorkspaceIndex index;
    index.roots = snapshot.roots;
    index.documents.reserve(snapshot.documents.size());
    for (const auto& entry : snapshot.documents)
        index.documents.push_back(entry->document);
    index.stats = snapshot.stats;
    index.truncated = snapshot.truncated;
    index.warnings = snapshot.warnings;
    return index;
}

} // namespace brin::index

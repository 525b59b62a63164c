/*
 * Packs extracted documents into entries and turns a snapshot into the scan's JSON text or back
 * into plain records. The link maps are built from the snapshot itself when first asked for.
 */
#include "index/snapshot.h"

#include "index/link_maps.h"

namespace brin::index {

IndexEntry make_index_entry(const IndexDocument& document, const FileKey& file)
{
    return { file, StoredDocument(document) };
}

// Defined here, where LinkMaps is a complete type, because the unique_ptr member cannot destroy a
// type that is only declared.
IndexSnapshot::IndexSnapshot() = default;
IndexSnapshot::~IndexSnapshot() = default;

// Threads that arrive during the first build wait for it and then share its maps. If the build
// throws, the flag stays unset and the next call tries again. The build must not call maps() on
// this snapshot, since it would wait for itself.
const LinkMaps& IndexSnapshot::maps() const
{
    std::call_once(m_maps_built, [this] { m_maps = std::make_unique<LinkMaps>(build_link_maps(*this)); });
    return *m_maps;
}

support::JsonText scan_reply_text(const IndexSnapshot& snapshot)
{
    support::JsonWriter out;
    // Room for the whole text, so it is not copied while it grows.
    std::size_t bytes = 4096;
    for (const auto& entry : snapshot.documents)
        bytes += entry->document.reply_size_hint();
    out.reserve(bytes);
    out.begin_object();
    out.key("roots");
    out.strings(snapshot.roots);
    out.key("documents");
    out.begin_array();
    for (const auto& entry : snapshot.documents)
        write_index_document(out, entry->document);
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
        index.documents.push_back(entry->document.record());
    index.stats = snapshot.stats;
    index.truncated = snapshot.truncated;
    index.warnings = snapshot.warnings;
    return index;
}

} // namespace brin::index

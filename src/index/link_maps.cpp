/*
 * Fills every lookup map in one pass over the snapshot's documents. The maps hold positions rather
 * than pointers, so they are meaningful only beside the snapshot they were built from. Documents
 * are visited in ascending order, which leaves each list sorted by document.
 */
#include "index/link_maps.h"

#include "index/link_resolution.h"

namespace brin::index {

std::string ascii_lower(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return lowered;
}

LinkMaps build_link_maps(const IndexSnapshot& snapshot)
{
    LinkMaps maps;
    for (std::uint32_t d = 0; d < snapshot.documents.size(); ++d) {
        const auto& entry = *snapshot.documents[d];
        const auto& document = entry.document;
        for (std::uint32_t l = 0; l < document.wiki_links().size(); ++l)
            maps.wiki_links_by_key[std::string(document.wiki_key(l))].push_back({ d, l });
        for (std::uint32_t l = 0; l < document.markdown_links().size(); ++l)
            if (auto path = document.markdown_path(l))
                maps.markdown_links_by_path[std::string(*path)].push_back({ d, l });
        for (auto tag : document.tags())
            maps.documents_by_tag[std::string(tag)].push_back(d);
        for (auto property : document.properties()) {
            // A key given twice in different case lists the document once.
            auto key = ascii_lower(property.key);
            auto& list = maps.documents_by_property[key];
            // Checking the last item is enough, as positions only grow: `Status` and `status` in
            // document 4 add a single 4.
            if (list.empty() || list.back() != d)
                list.push_back(d);
        }
        maps.documents_by_relative_key[normalize_link_target(document.relative_path())].push_back(d);
        maps.documents_by_name[ascii_lower(document.name())].push_back(d);
        for (const auto& key : document_link_keys(document.relative_path(), document.name(), document.title()))
            maps.documents_by_link_key[key].push_back(d);
    }
    return maps;
}

} // namespace brin::index

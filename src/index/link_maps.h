#pragma once
// Lookup maps over one index snapshot: which links reach a key or a path,
// which documents carry a tag or a property, and which documents a
// backlink target may name. Built once per snapshot from the keys each
// entry computed when its document was read.

#include "index/snapshot.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace brin::index {

/// One link of the snapshot: a document's position and the link's position
/// in that document's wiki or Markdown list.
struct LinkSource {
    std::uint32_t document = 0;
    std::uint32_t link = 0;
};

using DocumentList = std::vector<std::uint32_t>;

struct LinkMaps {
    std::unordered_map<std::string, std::vector<LinkSource>> wiki_links_by_key;
    std::unordered_map<std::string, std::vector<LinkSource>> markdown_links_by_path;
    std::unordered_map<std::string, DocumentList> documents_by_tag;
    /// By property key in ASCII lower case.
    std::unordered_map<std::string, DocumentList> documents_by_property;
    /// By the link key of the relative path.
    std::unordered_map<std::string, DocumentList> documents_by_relative_key;
    /// By file name in ASCII lower case.
    std::unordered_map<std::string, DocumentList> documents_by_name;
    /// By every link key the document answers to.
    std::unordered_map<std::string, DocumentList> documents_by_link_key;
};

LinkMaps build_link_maps(const IndexSnapshot& snapshot);

/// ASCII letters in lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

/// Calls `visit` for each item listed under `key`.
template<typename Map, typename Visit>
void for_each_listed(const Map& map, const std::string& key, Visit visit)
{
    if (auto found = map.find(key); found != map.end())
        for (const auto& item : found->second)
            visit(item);
}

} // namespace brin::index

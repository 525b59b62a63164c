/*
 * Builds the sorted tree of supported documents below a folder and turns it into JSON. One walker
 * object carries the remaining entry budget, the cut flag and the record of entered links through
 * the whole recursion, so the bound holds for the tree and not per folder. Each level lists its
 * folder in display order, recurses into folders, drops those that come back empty and sorts the
 * nodes it kept.
 */
#include "workspace/tree.h"

#include "support/documents.h"
#include "support/utf8.h"
#include "workspace/dir_handle.h"
#include "workspace/folder_links.h"
#include "workspace/path_text.h"
#include "workspace/text_case.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace brin::workspace {

bool is_skipped_walk_name(std::string_view name)
{
    return name.starts_with('.') || name == "target" || name == "node_modules";
}

bool compare_tree_entries(const TreeNode& a, const TreeNode& b)
{
    // Whatever is not a "file" counts as a folder, so a "link" node "Alpha" sorts before a "dir"
    // node "beta", and both before a file "a".
    bool a_file = a.type == "file";
    bool b_file = b.type == "file";
    if (a_file != b_file)
        return !a_file;
    return lowercase_full(a.name) < lowercase_full(b.name);
}

namespace {

struct ListedEntry {
    std::string raw_name;
    unsigned char type;
    bool folder_like;  // listed as a folder or a link, which come first
    // Lower-cased once per entry, so the sort's comparisons need not do it again.
    std::string sort_name;
};

// The entries of a folder the walk looks at, folders (and links, which
// may be folders) first, then names as the tree sorts them.
std::vector<ListedEntry> sorted_listing(const std::string& folder)
{
    std::vector<ListedEntry> entries;
    auto listing = open_listing(folder);
    // A folder that cannot be opened looks empty, and the walk then drops it.
    if (!listing)
        return entries;
    while (auto* entry = readdir(listing.get())) {
        std::string_view raw_name = entry->d_name;
        if (is_skipped_walk_name(raw_name))
            continue;
        // Some file systems report no type, so an unknown entry is placed with the folders in case
        // it is one.
        bool folder_like = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        entries.push_back({ std::string(raw_name), entry->d_type, folder_like, lowercase_full(support::make_valid_utf8(raw_name)) });
    }
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        return a.folder_like != b.folder_like ? a.folder_like : a.sort_name < b.sort_name;
    });
    return entries;
}

class TreeWalk {
public:
    TreeWalk(const std::string& root, std::size_t entry_cap)
        : m_links(root)
        , m_left(entry_cap)
    {
    }

    std::vector<TreeNode> walk(const std::string& folder, int depth)
    {
        std::vector<TreeNode> nodes;
        // The start folder has depth 0, so folders at depths 0 to 6 are listed; one at depth 7
        // comes back empty.
        if (depth >= tree_depth_cap)
            return nodes;
        // Entries are taken in the order they are shown, so a walk cut at
        // its bound lists the first of them, not a chance few.
        for (const auto& entry : sorted_listing(folder)) {
            // The decrements below rely on this check: m_left is unsigned and would wrap to a huge
            // budget below 0.
            if (m_left == 0) {
                m_cut = true;
                break;
            }
            std::string name = support::make_valid_utf8(entry.raw_name);
            // Built from the raw bytes, which the file system needs to find the entry; the cleaned
            // text goes into the node.
            auto path = join_path(folder, entry.raw_name);
            auto kind = entry_kind(path, entry.type);
            // The short circuit calls enter for folder links alone; a refused link becomes a leaf.
            if (kind == EntryKind::FolderLink && !m_links.enter(path)) {
                add(nodes, { "link", name, support::make_valid_utf8(path), std::nullopt });
            } else if (kind != EntryKind::Other) {
                // The folder's own entry is counted before its contents.
                --m_left;
                auto children = walk(path, depth + 1);
                if (children.empty())
                    ++m_left;
                else
                    nodes.push_back({ "dir", name, support::make_valid_utf8(path), std::move(children), kind == EntryKind::FolderLink });
            } else if (support::is_supported_document(entry.raw_name)) {
                add(nodes, { "file", name, support::make_valid_utf8(path), std::nullopt });
            }
        }
        // An entry listed among the folders may have turned out a "file" node, so the order is set
        // again by the final types.
        std::stable_sort(nodes.begin(), nodes.end(), compare_tree_entries);
        return nodes;
    }

    bool cut() const { return m_cut; }

private:
    void add(std::vector<TreeNode>& nodes, TreeNode node)
    {
        --m_left;
        nodes.push_back(std::move(node));
    }

    FolderLinks m_links;
    std::size_t m_left;
    bool m_cut = false;
};

} // namespace

DocumentTree walk_document_tree(std::string_view folder, std::size_t entry_cap)
{
    std::string root(folder);
    TreeWalk walk(root, entry_cap);
    auto nodes = walk.walk(root, 0);
    return { std::move(nodes), walk.cut() };
}

namespace {

// The recursive call leaves `cut` false, so the "more" entry lands in the outermost array wherever
// the walk stopped.
void write_nodes(support::JsonWriter& out, const std::vector<TreeNode>& nodes, bool cut = false)
{
    out.begin_array();
    for (const auto& node : nodes) {
        out.begin_object();
        out.string_field("type", node.type);
        out.string_field("name", node.name);
        if (node.link)
            out.boolean_field("link", true);
        if (node.children) {
            out.key("children");
            write_nodes(out, *node.children);
        }
        out.end_object();
    }
    if (cut) {
        out.begin_object();
        out.string_field("type", "more");
        out.end_object();
    }
    out.end_array();
}

} // namespace

support::JsonText tree_reply_text(const DocumentTree& tree)
{
    support::JsonWriter out;
    write_nodes(out, tree.nodes, tree.cut);
    return { std::move(out).text() };
}

} // namespace brin::workspace

#pragma once
// The folder tree of the file sidebar: every supported document below a
// folder, grouped into the folders that hold them, folders first and
// names in case-insensitive order. Hidden entries, "target" and
// "node_modules" are left out; links to folders are entered as
// folder_links.h says, and shown as links where they are not. A walk
// stops at a bound on the entries it lists, which the reply then says.
// Nothing fails: what cannot be listed is absent.

#include "support/json_writer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::workspace {

struct TreeNode {
    std::string type;  // "dir", "file", or "link" for a link to a folder that is not entered
    std::string name;
    std::string path;
    std::optional<std::vector<TreeNode>> children;  // folders only, never empty
    bool link = false;  // a "dir" reached through a link

    bool operator==(const TreeNode&) const = default;
};

/// Folders at `tree_depth_cap` levels below the start yield nothing.
inline constexpr int tree_depth_cap = 7;

/// The most entries (documents, folders and links) one walk lists.
inline constexpr std::size_t tree_entry_cap = 20000;

struct DocumentTree {
    std::vector<TreeNode> nodes;
    bool cut = false;  // the entry cap was reached: more is below the folder
};

/// The sorted entries of `folder`, at most `entry_cap` of them.
DocumentTree walk_document_tree(std::string_view folder, std::size_t entry_cap = tree_entry_cap);

/// Folders before documents, then names after full lower-casing, byte-wise.
bool compare_tree_entries(const TreeNode& a, const TreeNode& b);

/// The `read_tree` reply, written straight from the nodes: their array,
/// ended by a {"type":"more"} entry when the walk was cut. Entries carry
/// no path: the page joins the names from the folder it asked for, which
/// keeps the reply of a big folder, handed to the page on the main loop,
/// less than half as long.
support::JsonText tree_reply_text(const DocumentTree& tree);

/// True for names both walks skip: hidden ones, "target", "node_modules".
bool is_skipped_walk_name(std::string_view name);

} // namespace brin::workspace

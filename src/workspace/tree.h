#pragma once
// The folder tree of the file sidebar: every supported document below a
// folder, grouped into the folders that hold them, folders first and
// names in case-insensitive order. Hidden entries, "target" and
// "node_modules" are left out; links to folders are followed down to the
// depth cap, which also bounds link cycles. Nothing fails: what cannot be
// listed is absent.

#include "support/json_writer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::workspace {

struct TreeNode {
    std::string type;  // "dir" or "file"
    std::string name;
    std::string path;
    std::optional<std::vector<TreeNode>> children;  // folders only, never empty

    bool operator==(const TreeNode&) const = default;
};

/// Folders at `tree_depth_cap` levels below the start yield nothing.
inline constexpr int tree_depth_cap = 7;

/// The sorted entries of `folder` (depth 0 for the listed folder itself).
std::vector<TreeNode> walk_document_tree(std::string_view folder, int depth = 0);

/// Folders before documents, then names after full lower-casing, byte-wise.
bool compare_tree_entries(const TreeNode& a, const TreeNode& b);

/// The `read_tree` reply, written straight from the nodes.
support::JsonText tree_reply_text(const std::vector<TreeNode>& nodes);

/// True for names both walks skip: hidden ones, "target", "node_modules".
bool is_skipped_walk_name(std::string_view name);

} // namespace brin::workspace

#include "workspace/tree.h"

#include "support/documents.h"
#include "support/utf8.h"
#include "workspace/dir_handle.h"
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
    bool a_file = a.type == "file";
    bool b_file = b.type == "file";
    if (a_file != b_file)
        return !a_file;
    return lowercase_full(a.name) < lowercase_full(b.name);
}

std::vector<TreeNode> walk_document_tree(std::string_view folder, int depth)
{
    std::vector<TreeNode> nodes;
    if (depth >= tree_depth_cap)
        return nodes;
    std::string owned(folder);
    auto listing = open_listing(owned);
    if (!listing)
        return nodes;
    while (auto* entry = readdir(listing.get())) {
        std::string name = support::make_valid_utf8(entry->d_name);
        if (is_skipped_walk_name(name))
            continue;
        auto path = join_path(owned, entry->d_name);
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            auto children = walk_document_tree(path, depth + 1);
            if (!children.empty())
                nodes.push_back({ "dir", name, support::make_valid_utf8(path), std::move(children) });
        } else if (support::is_supported_document(entry->d_name)) {
            nodes.push_back({ "file", name, support::make_valid_utf8(path), std::nullopt });
        }
    }
    std::stable_sort(nodes.begin(), nodes.end(), compare_tree_entries);
    return nodes;
}

namespace {

void write_nodes(support::JsonWriter& out, const std::vector<TreeNode>& nodes)
{
    out.begin_array();
    for (const auto& node : nodes) {
        out.begin_object();
        out.string_field("type", node.type);
        out.string_field("name", node.name);
        out.string_field("path", node.path);
        if (node.children) {
            out.key("children");
            write_nodes(out, *node.children);
        }
        out.end_object();
    }
    out.end_array();
}

} // namespace

support::JsonText tree_reply_text(const std::vector<TreeNode>& nodes)
{
    support::JsonWriter out;
    write_nodes(out, nodes);
    return { std::move(out).text() };
}

} // namespace brin::workspace

/*
 * Splits a link target at its suffix, and derives a relative path by dropping the leading
 * components two paths share, climbing out of what is left of the folder and descending to the
 * target.
 */
#include "links/link_paths.h"

#include "workspace/path_text.h"

#include <vector>

namespace brin::workspace {

namespace {

// A path's components with the root as a component of its own (empty).
std::vector<std::string_view> component_list(std::string_view path, bool& rooted)
{
    auto components = components_of(path);
    rooted = components.rooted;
    return components.names;
}

bool is_plain_name(std::string_view name) { return name != "." && name != ".."; }

} // namespace

std::pair<std::string, std::string> strip_link_suffix(std::string_view target)
{
    // Whichever mark comes first cuts, and the suffix keeps it: "a.md?x#y" gives "a.md" and
    // "?x#y", so joining both parts restores the target.
    auto cut = target.find_first_of("?#");
    if (cut == std::string_view::npos)
        return { std::string(target), {} };
    return { std::string(target.substr(0, cut)), std::string(target.substr(cut)) };
}

std::optional<std::string> relative_link_path(std::string_view from_folder, std::string_view to_path)
{
    bool from_rooted = false;
    bool to_rooted = false;
    auto from = component_list(from_folder, from_rooted);
    auto to = component_list(to_path, to_rooted);
    // A rooted folder without names passes, since the root is still a place to start from.
    if (!from_rooted && from.empty())
        return std::nullopt;
    std::size_t shared = 0;
    if (from_rooted == to_rooted) {
        // Names match exactly, so folders differing only in case are not shared.
        while (shared < from.size() && shared < to.size() && from[shared] == to[shared])
            ++shared;
    } else {
        // Different kinds at the first component: nothing is shared, and
        // the root itself emits no "..".
        shared = 0;
    }
    std::string relative;
    auto append = [&relative](std::string_view part) {
        if (!relative.empty())
            relative += '/';
        relative += part;
    };
    // From "a/b" to "a/c.md" one component is shared: "b" gives "..", then "c.md" follows, making
    // "../c.md".
    for (std::size_t i = shared; i < from.size(); ++i)
        if (is_plain_name(from[i]))
            append("..");
    for (std::size_t i = shared; i < to.size(); ++i)
        append(to[i]);
    if (relative.empty())
        return std::nullopt;
    return join_path_components(relative);
}

} // namespace brin::workspace

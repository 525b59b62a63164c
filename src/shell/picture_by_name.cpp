/*
 * Searches the open folders for a file by its name alone and picks the one closest to where it was
 * asked for. nearest_picture_named walks each outermost folder with collect_named, then ranks all
 * finds by steps_between. The walk touches the disk on every call, as nothing is kept between
 * calls.
 */
#include "shell/picture_by_name.h"

#include "support/unicode.h"
#include "workspace/tree.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace brin::shell {

namespace fs = std::filesystem;

namespace {

// Folder steps from one folder to another: up to where they part, then down.
std::size_t steps_between(const fs::path& from, const fs::path& to)
{
    // From /a/b/c to /a/d the paths part after /a: two steps up and one down make 3. Parts are
    // compared as text, so both paths should be resolved in the same way.
    auto [from_end, to_end] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    return static_cast<std::size_t>(std::distance(from_end, from.end()) + std::distance(to_end, to.end()));
}

// `name` must already be in lower case. An error ends the walk quietly and keeps what was found so
// far.
void collect_named(const fs::path& folder, const std::string& name, std::vector<fs::path>& found)
{
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        auto own = entry->path().filename().string();
        std::error_code kind_error;
        // Entries directly in `folder` have depth 0, so a directory at the cap less one is no
        // longer entered. Skipped names apply to files as well.
        if (workspace::is_skipped_walk_name(own) || (entry->is_directory(kind_error) && entry.depth() + 1 >= workspace::tree_depth_cap)) {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file(kind_error) && support::to_lower(own) == name)
            found.push_back(entry->path());
    }
}

} // namespace

std::optional<fs::path> nearest_picture_named(const fs::path& wanted, const std::vector<fs::path>& folders)
{
    auto name = support::to_lower(wanted.filename().string());
    if (name.empty())
        return std::nullopt;
    std::vector<fs::path> found;
    for (const auto& folder : folders) {
        // A folder inside another listed one is walked with it.
        bool nested = std::any_of(folders.begin(), folders.end(), [&](const fs::path& other) {
            // True when `other` is a leading part of `folder`. The inequality keeps a folder from
            // ruling itself out.
            return other != folder && std::mismatch(other.begin(), other.end(), folder.begin(), folder.end()).first == other.end();
        });
        if (!nested)
            collect_named(folder, name, found);
    }
    std::error_code error;
    // Resolves links in the part of the path that exists and keeps the rest, so a missing folder
    // still has a place to measure from.
    auto from = fs::weakly_canonical(wanted.parent_path(), error);
    if (error)
        from = wanted.parent_path().lexically_normal();
    auto nearer = [&](const fs::path& a, const fs::path& b) {
        auto a_steps = steps_between(from, a.parent_path());
        auto b_steps = steps_between(from, b.parent_path());
        // The tie-break on the path makes the choice independent of the order in which the disk
        // lists entries.
        return a_steps != b_steps ? a_steps < b_steps : a.native() < b.native();
    };
    auto best = std::min_element(found.begin(), found.end(), nearer);
    if (best == found.end())
        return std::nullopt;
    return *best;
}

} // namespace brin::shell

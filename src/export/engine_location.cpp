/*
 * Finds the pandoc executable for an export by walking folders and asking candidates for their
 * version. The managed copy is tried first; when it is absent or refused, the search moves on to
 * the system candidates, a list built afresh from PATH and the fixed places on each call. The
 * search for a usable engine and the search for an outdated one share that list, so both see the
 * same paths in the same order.
 */
#include "export/engine_location.h"

#include "export/pandoc_command.h"
#include "support/app_paths.h"
#include "support/path_search.h"

#include <algorithm>
#include <cstdlib>

namespace brin::exports {

namespace fs = std::filesystem;

namespace {

constexpr int max_runtime_depth = 4;

// Depth 0 is the starting folder and folders at depth 4 are still listed: runtime/a/b/c/d/pandoc
// is found, while nothing inside runtime/a/b/c/d/e is. The first hit is passed straight up through
// the recursion.
std::optional<fs::path> find_named_pandoc(const fs::path& folder, int depth)
{
    std::error_code error;
    if (depth > max_runtime_depth || !fs::is_directory(folder, error))
        return std::nullopt;
    // Listed in the order the system returns them; unreadable entries are
    // skipped rather than ending the search.
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        // A link is reported as a link here, so it matches neither branch below; following it
        // could lead the walk out of the folder or round in a circle.
        const auto status = entries->symlink_status(error);
        if (error) {
            error.clear();
            continue;
        }
        if (fs::is_directory(status)) {
            if (auto hit = find_named_pandoc(entries->path(), depth + 1))
                return hit;
        } else if (fs::is_regular_file(status) && entries->path().filename() == "pandoc") {
            return entries->path();
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> export_engine_dir()
{
    auto base = support::user_data_home();
    if (!base)
        return std::nullopt;
    return *base / "brindlemar" / "export-engine";
}

std::optional<fs::path> managed_pandoc_runtime_dir()
{
    auto dir = export_engine_dir();
    if (!dir)
        return std::nullopt;
    // The hit is the path of the executable itself, not of its folder.
    auto hit = find_named_pandoc(*dir / "runtime", 0);
    if (!hit || !pandoc_version_of(*hit))
        return std::nullopt;
    return hit;
}

std::vector<fs::path> usual_pandoc_locations()
{
    std::vector<fs::path> locations {
        "/home/linuxbrew/.linuxbrew/bin/pandoc",
        "/usr/local/bin/pandoc",
        "/usr/bin/pandoc",
        "/snap/bin/pandoc",
    };
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        locations.push_back(fs::path(home) / ".local/bin/pandoc");
    return locations;
}

namespace {

// "pandoc" in each absolute PATH folder, then the fixed places; a path equal
// to an earlier one is left out, so each is probed once. Paths compare
// component by component: "/usr//bin/pandoc" is "/usr/bin/pandoc".
std::vector<fs::path> system_pandoc_candidates(const std::vector<fs::path>& fixed_locations)
{
    std::vector<fs::path> candidates;
    for (const auto& dir : support::executable_search_dirs())
        candidates.push_back(dir / "pandoc");
    candidates.insert(candidates.end(), fixed_locations.begin(), fixed_locations.end());
    std::vector<fs::path> distinct;
    // PATH order beats the order of the fixed list: with PATH=/usr/bin:/usr/local/bin,
    // /usr/bin/pandoc comes first although the fixed places name it later.
    for (auto& candidate : candidates) {
        if (std::ranges::find(distinct, candidate) == distinct.end())
            distinct.push_back(std::move(candidate));
    }
    return distinct;
}

bool is_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

std::optional<fs::path> find_system_pandoc(const std::vector<fs::path>& fixed_locations)
{
    for (const auto& candidate : system_pandoc_candidates(fixed_locations)) {
        // The file check comes first, so no probe is spent on a path where nothing is installed.
        if (is_file(candidate) && pandoc_version_of(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> outdated_system_pandoc(const std::vector<fs::path>& fixed_locations)
{
    for (const auto& candidate : system_pandoc_candidates(fixed_locations)) {
        auto banner = is_file(candidate) ? probe_pandoc_banner(candidate) : std::nullopt;
        // A missing file, a failed probe and a banner without a version all end as "no version",
        // and the loop goes on to the next candidate.
        auto version = banner ? banner_version(*banner) : std::nullopt;
        if (version && version->major < 3)
            return version->word;
    }
    return std::nullopt;
}

std::optional<fs::path> find_export_engine()
{
    if (auto managed = managed_pandoc_runtime_dir())
        return managed;
    return find_system_pandoc();
}

} // namespace brin::exports

/*
 * Turns PATH into a list of absolute folders and probes them in order for an executable file. The
 * list is rebuilt from the environment for each lookup, so a changed PATH takes effect at the next
 * call.
 */
#include "support/path_search.h"

#include <algorithm>
#include <cstdlib>

namespace brin::support {

namespace fs = std::filesystem;

std::vector<fs::path> executable_search_dirs()
{
    std::vector<fs::path> dirs;
    const char* value = std::getenv("PATH");
    if (!value)
        return dirs;
    std::string_view rest(value);
    while (true) {
        auto colon = rest.find(':');
        // With no colon left, `colon` is npos and substr takes the whole remainder, so the last
        // entry is still handled before the loop ends.
        std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            fs::path dir(entry);
            if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
                dirs.push_back(std::move(dir));
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::optional<fs::path> find_in_path(std::string_view name)
{
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    for (const auto& dir : executable_search_dirs()) {
        fs::path candidate = dir / name;
        std::error_code error;
        auto status = fs::status(candidate, error);
        // A missing file or an unreadable folder rules out this candidate only; the search goes
        // on.
        if (error || !fs::is_regular_file(status))
            continue;
        constexpr auto any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        if ((status.permissions() & any_exec) != fs::perms::none)
            return candidate;
    }
    return std::nullopt;
}

} // namespace brin::support

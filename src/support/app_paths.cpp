/*
 * Derives the per-user data folder from environment variables alone; nothing here creates it or
 * checks that it exists.
 */
#include "support/app_paths.h"

#include <cstdlib>

namespace brin::support {

std::optional<std::filesystem::path> user_data_home()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls through to HOME; HOME=/home/u gives
    // /home/u/.local/share.
    if (data_home && *data_home == '/')
        return std::filesystem::path(data_home);
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share";
    return std::nullopt;
}

Result<std::filesystem::path> app_data_dir()
{
    auto base = user_data_home();
    if (!base)
        return Error("could not find the application data folder: neither XDG_DATA_HOME nor HOME is set");
    return *base / "app.brindlemar";
}

} // namespace brin::support

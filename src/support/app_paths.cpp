#include "support/app_paths.h"

#include <cstdlib>

namespace brin::support {

Result<std::filesystem::path> app_data_dir()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home == '/')
        return std::filesystem::path(data_home) / "app.brindlemar";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share" / "app.brindlemar";
    return Error("could not find the application data folder: neither XDG_DATA_HOME nor HOME is set");
}

} // namespace brin::support

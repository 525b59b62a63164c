#include "export/engine_location.h"

#include <cstdlib>

namespace brin::exports {

namespace fs = std::filesystem;

std::optional<fs::path> export_engine_dir()
{
    fs::path base;
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home)
        base = data_home;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        return std::nullopt;
    return base / "brindlemar" / "export-engine";
}

} // namespace brin::exports

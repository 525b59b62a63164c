#pragma once
// Where the program keeps its own data.

#include "support/result.h"

#include <filesystem>

namespace brin::support {

/// $XDG_DATA_HOME (else ~/.local/share) joined with "app.brindlemar".
/// Fails, before any file work, when neither variable gives a folder.
Result<std::filesystem::path> app_data_dir();

} // namespace brin::support

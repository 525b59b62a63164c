#pragma once
// Where the program keeps its own data.

#include "support/result.h"

#include <filesystem>
#include <optional>

namespace brin::support {

/// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
/// $HOME/.local/share when HOME is absolute; none otherwise. A relative
/// XDG_DATA_HOME is ignored, as the XDG base-directory rules require.
std::optional<std::filesystem::path> user_data_home();

/// user_data_home() joined with "app.brindlemar".
/// Fails, before any file work, when neither variable gives a folder.
Result<std::filesystem::path> app_data_dir();

} // namespace brin::support

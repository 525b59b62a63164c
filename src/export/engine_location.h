#pragma once
// Where the export engine lives: the managed copy the program installs
// itself, and a compatible Pandoc already on the device.

#include <filesystem>
#include <optional>

namespace brin::exports {

/// $XDG_DATA_HOME (else $HOME/.local/share) joined with brindlemar/export-engine;
/// none when neither variable is set.
std::optional<std::filesystem::path> export_engine_dir();

} // namespace brin::exports

#pragma once
// Where the export engine lives: the managed copy the program installs
// itself (preferred), else a compatible Pandoc already on the device.
// Every candidate must report Pandoc 3 or later before it is used.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brin::exports {

/// $XDG_DATA_HOME (else $HOME/.local/share) joined with brindlemar/export-engine;
/// none when neither gives an absolute folder. A relative variable is
/// ignored: it would put the engine under the working folder.
std::optional<std::filesystem::path> export_engine_dir();

/// The managed engine: the first regular file named "pandoc" met in a
/// depth-first walk of `export-engine/runtime` (at most four folders
/// deep, symbolic links never followed), accepted only when it reports
/// Pandoc 3; a refused hit ends the search.
std::optional<std::filesystem::path> managed_pandoc_runtime_dir();

/// Places where a system Pandoc is usually installed, searched after PATH.
std::vector<std::filesystem::path> usual_pandoc_locations();

/// The first candidate that is a regular file (links followed) and reports
/// Pandoc 3: "pandoc" in each absolute PATH folder, then `fixed_locations`.
/// Each path is probed once.
std::optional<std::filesystem::path> find_system_pandoc(
    const std::vector<std::filesystem::path>& fixed_locations = usual_pandoc_locations());

/// The version word ("2.17") of the first system candidate, in the order
/// `find_system_pandoc` searches, that answers with a Pandoc older than 3;
/// none when no candidate does. Asked only when no usable engine was found,
/// to say what was found instead.
std::optional<std::string> outdated_system_pandoc(
    const std::vector<std::filesystem::path>& fixed_locations = usual_pandoc_locations());

/// The engine an export uses: the managed one, else the system one.
std::optional<std::filesystem::path> find_export_engine();

} // namespace brin::exports

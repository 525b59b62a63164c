#pragma once
// The diagram folder of an export: where the rendered SVG files go, and
// for LaTeX which folder beside the output may receive them.

#include "export/export_request.h"
#include "support/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brin::exports {

/// The folder name the page's Markdown uses for diagrams.
inline constexpr std::string_view staged_diagram_folder = "brindlemar-export-diagrams";

/// The marker file that identifies a diagram folder this program made,
/// and its exact content (32 bytes).
inline constexpr std::string_view diagram_marker_name = ".brindlemar-assets";
inline constexpr std::string_view diagram_marker_text = "Brindlemar LaTeX diagram assets\n";

/// The first of "{stem}-assets", "{stem}-assets-2" … "-10000" beside the
/// destination that is free or is a marked diagram folder of an earlier
/// export; never a file, a link or someone else's folder.
support::Result<std::string> prepare_latex_diagram_folder(const std::filesystem::path& destination);

/// Creates `parent/folder_name` as a new folder holding every diagram and
/// the marker file.
support::Result<void> stage_latex_diagram_assets(const std::filesystem::path& parent,
    const std::string& folder_name, const std::vector<PandocGeneratedAsset>& diagrams);

} // namespace brin::exports

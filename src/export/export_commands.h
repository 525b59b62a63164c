#pragma once
// The export engine's commands for the publishing panel.
//
//   detect_pandoc         {}  → engine status (managed, system or none; with none,
//                             "outdatedVersion" names a Pandoc older than 3 found)
//   remove_export_engine  {}  → null; refused while setup or an export runs
//   execute_pandoc        {arguments, markdown, sourceName, generatedAssets}
//                             → {ok, outputPath, message}
//
// `cancel_pandoc_export` is a synchronous shell command: it sets
// `export_cancel_requested` while `export_running` is true, and the run
// notices within one polling interval.

#include "export/export_engine_state.h"
#include "support/command_spec.h"

#include <vector>

namespace brin::exports {

/// The page that explains how to install the engine by hand.
inline constexpr std::string_view pandoc_install_url = "https://pandoc.org/installing.html";

/// The status `detect_pandoc` answers; `installing` is read by the caller
/// before the blocking work starts.
support::Json detect_pandoc_worker(bool installing);

/// Deletes the managed engine folder; nothing to do is success.
support::Result<void> remove_export_engine_worker();

std::vector<support::CommandSpec> export_commands(ExportEngineState& state);

} // namespace brin::exports

#pragma once
// One export: the request checked, the document and its diagrams staged
// in a private folder, the engine run with a time limit and a cancel
// switch, and the output placed only when the engine succeeded.

#include "export/export_engine_state.h"
#include "export/export_request.h"
#include "support/command_args.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace brin::exports {

inline constexpr std::chrono::milliseconds export_time_limit = std::chrono::seconds(300);
inline constexpr std::chrono::milliseconds export_poll_interval { 25 };
/// At most this much of the engine's standard error becomes the message.
inline constexpr std::size_t max_engine_error_chars = 4000;

/// Runs `executable` on the request. The destination and an existing
/// diagram folder are untouched unless the run succeeds; the staging
/// folder and every temporary file are gone when it returns. Answers
/// {ok, outputPath, message} or the failed step's message.
support::CommandReply run_pandoc_export(const std::filesystem::path& executable, const ExportRequest& request,
    const SharedFlag& cancel, std::chrono::milliseconds time_limit = export_time_limit);

/// The blocking half of `execute_pandoc`: finds the engine (managed, then
/// system) and runs the export.
support::CommandReply execute_pandoc_worker(const ExportRequest& request, const SharedFlag& cancel,
    std::chrono::milliseconds time_limit = export_time_limit);

/// Runs `run` as the application's one export. While another export runs
/// it is refused with "Another export is already running."; otherwise the
/// cancel flag is cleared, `run` runs, and then the cancel flag and the
/// running flag are cleared, in that order, however `run` ends (an
/// exception included).
support::CommandReply run_exclusive_export(ExportEngineState& state, const std::function<support::CommandReply()>& run);

} // namespace brin::exports

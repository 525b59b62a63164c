#pragma once
// One export: the request checked, the document and its diagrams staged
// in a private folder, the engine run with a time limit and a cancel
// switch, and the output placed only when the engine succeeded.

#include "export/export_engine_state.h"
#include "export/export_request.h"
#include "support/command_args.h"

#include <chrono>
#include <filesystem>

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
/// system), runs the export, and then clears the cancel flag and the
/// running flag, in that order, whatever the outcome.
support::CommandReply execute_pandoc_worker(const ExportRequest& request, SharedFlag cancel, SharedFlag running,
    std::chrono::milliseconds time_limit = export_time_limit);

} // namespace brin::exports

#pragma once
// The export engine's managed state: who is installing, who is exporting,
// and who asked either to stop. Registered once at start-up and handed to
// the export commands by reference.
//
// Every field is touched only with single atomic loads, stores and
// compare-and-swap; there is no lock. The export flags live in shared cells
// so that an export's blocking task can keep them after the command that
// started it has returned.

#include <atomic>
#include <memory>

namespace brin::exports {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

struct ExportEngineState {
    ExportEngineState() = default;
    ExportEngineState(const ExportEngineState&) = delete;
    ExportEngineState& operator=(const ExportEngineState&) = delete;

    /// Set by `cancel_pandoc_export` while an export runs; the run polls it.
    SharedFlag export_cancel_requested = std::make_shared<std::atomic<bool>>(false);
    /// True from the moment `execute_pandoc` accepts a request until its run ends.
    SharedFlag export_running = std::make_shared<std::atomic<bool>>(false);
    /// Set by `cancel_export_engine_install`; the installer checks it between steps.
    std::atomic<bool> engine_install_cancel_requested { false };
    /// True while the managed engine's installer runs.
    std::atomic<bool> engine_install_running { false };
};

} // namespace brin::exports

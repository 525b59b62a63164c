/*
 * Answers at once when a managed Pandoc runtime is found, and otherwise passes the staging step to
 * the guarded install as a callback.
 */
#include "export/installer/export_engine_installer.h"
#include "export/engine_location.h"
#include "export/installer/archive_extract.h"
#include "export/installer/guarded_install.h"
#include "export/installer/staged_checks.h"
#include "export/pandoc_command.h"

namespace brin::installer {

namespace fs = std::filesystem;

namespace {

// The first failing step ends staging and its error goes back as is. Asking for the version comes
// last, after the staged check has passed.
support::Result<void> stage_export_engine(const fs::path& archive, const fs::path& staging)
{
    auto executable = extract_verified_archive(archive, staging);
    if (!executable)
        return executable.error();
    if (auto started = verify_staged_export_engine(*executable); !started)
        return started;
    if (!exports::pandoc_version_of(*executable))
        return support::Error("The verified export engine did not report a supported Pandoc 3 version.");
    return {};
}

} // namespace

support::Json install_export_engine(exports::ExportEngineState& state, const support::EmitEvent& emit,
    const InstallerProfile& profile)
{
    // Runs before the running flag is looked at, so a ready engine answers "installed" rather than
    // busy.
    if (exports::managed_pandoc_runtime_dir())
        return InstallOutcome { "installed", "The managed export engine is already ready." }.to_json(profile);
    return run_guarded_install(profile, state.engine_install_running, state.engine_install_cancel_requested,
        exports::export_engine_dir(), stage_export_engine, emit);
}

} // namespace brin::installer

/*
 * Runs an install from the download to the finished swap. The first half yields a verified
 * archive, which the caller's callback unpacks and checks in the staging folder; then the record
 * is added and the folder swapped in. The cancel flag goes to the first half alone, so the second
 * half runs to its end once begun.
 */
#include "export/installer/staged_install_flow.h"
#include "export/installer/release_client.h"
#include "export/installer/staged_install.h"

namespace brin::installer {

namespace fs = std::filesystem;

StepResult<InstallOutcome> finish_staged_install(const InstallerProfile& profile, const VerifiedDownload& download,
    const fs::path& data_dir, const StageAndCheck& stage_and_check, const support::EmitEvent& emit)
{
    auto size = download.asset.size;
    emit_install_progress(emit, profile, InstallPhase::Install, size, size, false, false);
    auto staging = data_dir / "runtime.installing";
    auto runtime = data_dir / "runtime";
    auto remove_staged_files = [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        fs::remove(download.file, ignored);
    };

    // A rejected archive is of no more use, so it goes together with whatever was unpacked from
    // it.
    if (auto checked = stage_and_check(download.file, staging); !checked) {
        remove_staged_files();
        return InstallStop::failed(checked.error().message());
    }

    InstallRecord record { download.asset.name, download.asset.browser_download_url, download.tag, download.sha256,
        profile.service.record_source };
    auto placed = write_install_record(record, staging);
    // The swap runs just when the record was saved; a failure of either ends in the same stop
    // below.
    if (placed)
        placed = install_staged_runtime(staging, runtime);
    if (!placed) {
        if (profile.after_swap_failure == AfterSwapFailure::RemoveStaging)
            remove_staged_files();
        return InstallStop::paused(placed.error().message());
    }

    std::error_code ignored;
    // The runtime is installed by now, so a failure to delete the archive is ignored.
    fs::remove(download.file, ignored);
    emit_install_progress(emit, profile, InstallPhase::Complete, size, size, false, false);
    return InstallOutcome { "installed", profile.texts.installed };
}

StepResult<InstallOutcome> run_install(const InstallerProfile& profile, const std::optional<fs::path>& data_dir,
    const support::CancelFlag& cancel, const StageAndCheck& stage_and_check, const support::EmitEvent& emit)
{
    auto downloaded = run_verified_download(profile, data_dir, cancel, emit);
    if (auto* stop = std::get_if<InstallStop>(&downloaded))
        return *stop;
    // `data_dir` holds a value here, as the download half returns a stop without one.
    return finish_staged_install(profile, std::get<VerifiedDownload>(downloaded), *data_dir, stage_and_check, emit);
}

} // namespace brin::installer

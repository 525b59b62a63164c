#pragma once
// The shared second half of both installers: unpack and check the verified
// archive in `runtime.installing`, write the install record, swap it into
// `runtime` and remove the download.

#include "export/installer/install_stop.h"
#include "export/installer/verified_download.h"

#include <filesystem>
#include <functional>

namespace brin::installer {

/// Unpacks into the staging folder and runs the installer's start checks;
/// a message fails the install ("fallback").
using StageAndCheck = std::function<support::Result<void>(const std::filesystem::path& archive,
    const std::filesystem::path& staging)>;

StepResult<InstallOutcome> finish_staged_install(const InstallerProfile& profile, const VerifiedDownload& download,
    const std::filesystem::path& data_dir, const StageAndCheck& stage_and_check, const support::EmitEvent& emit);

/// Both halves in order, for the given installer's data folder.
StepResult<InstallOutcome> run_install(const InstallerProfile& profile, const std::optional<std::filesystem::path>& data_dir,
    const support::CancelFlag& cancel, const StageAndCheck& stage_and_check, const support::EmitEvent& emit);

} // namespace brin::installer

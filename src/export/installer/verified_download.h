#pragma once
// The shared first half of both installers: release lookup, asset checks,
// the private downloads folder, the resumable download and the digest
// check, ending with the verified archive staged under `downloads`.

#include "export/installer/install_stop.h"
#include "export/installer/installer_profile.h"
#include "export/installer/release.h"
#include "support/cancel_flag.h"
#include "support/command_args.h"

#include <filesystem>
#include <optional>

namespace brin::installer {

struct VerifiedDownload {
    std::string tag;
    ReleaseAsset asset;
    std::string sha256;
    std::filesystem::path file;
};

/// Removes every regular file (or link) in `downloads` other than the two
/// files this download uses. The export engine ignores every error but an
/// unreadable folder; the runtime stops at the first error.
StepResult<support::Unit> clean_download_folder(const std::filesystem::path& downloads,
    const std::filesystem::path& keep_file, const std::filesystem::path& keep_partial, CleanupErrors errors);

StepResult<VerifiedDownload> run_verified_download(const InstallerProfile& profile,
    const std::optional<std::filesystem::path>& data_dir, const support::CancelFlag& cancel,
    const support::EmitEvent& emit);

} // namespace brin::installer

#pragma once
// The network half of an install: the HTTPS client with the redirect rule,
// the latest-release lookup and the resumable asset download. Each network
// wait watches the install's cancel flag, so a cancel is noticed within
// about 50 ms even when the server sends nothing.

#include "export/installer/install_stop.h"
#include "export/installer/installer_profile.h"
#include "export/installer/release.h"
#include "support/cancel_flag.h"
#include "support/command_args.h"
#include "support/http.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brin::installer {

/// Follow a redirect only to https on one of `hosts`, and only while fewer
/// than 5 addresses have been requested in this chain (at most 4 redirects).
bool installer_redirect_policy(const std::vector<std::string>& hosts, const std::string& next,
    const std::vector<std::string>& chain);

StepResult<support::HttpClient> new_installer_client(const InstallerProfile& profile);

StepResult<Release> fetch_latest_release(const support::HttpClient& client, const InstallerProfile& profile,
    const support::CancelFlag& cancel);

/// Downloads (or resumes) `asset` into `partial`. Succeeds when the partial
/// file holds exactly the asset's published size.
StepResult<support::Unit> download_release_asset(const support::HttpClient& client, const InstallerProfile& profile,
    const ReleaseAsset& asset, const std::filesystem::path& partial, const support::CancelFlag& cancel,
    const support::EmitEvent& emit);

/// Sends one progress event under the profile's event name.
void emit_install_progress(const support::EmitEvent& emit, const InstallerProfile& profile, InstallPhase phase,
    std::uint64_t completed, std::uint64_t total, bool can_cancel, bool can_resume);

} // namespace brin::installer

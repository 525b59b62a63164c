#pragma once
// One install at a time per installer: the running flag is taken with a
// compare-and-set and released when the install ends by any path, the
// cancel flag is cleared before the work starts, and every end is mapped to
// the outcome object the command answers with.

#include "export/installer/staged_install_flow.h"

#include <atomic>

namespace brin::installer {

support::Json run_guarded_install(const InstallerProfile& profile, std::atomic<bool>& running,
    std::atomic<bool>& cancel_requested, const std::optional<std::filesystem::path>& data_dir,
    const StageAndCheck& stage_and_check, const support::EmitEvent& emit);

} // namespace brin::installer

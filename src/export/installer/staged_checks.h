#pragma once
// The start checks a staged executable must pass before it may replace the
// installed copy. Each `--version` run has the process runner's probe time
// limit, so a hanging binary fails its check instead of blocking the install.

#include "support/result.h"

#include <filesystem>

namespace brin::installer {

/// "The checksum-verified Pandoc engine could not start on this Linux device."
/// unless `executable --version` exits with status 0.
support::Result<void> verify_staged_export_engine(const std::filesystem::path& executable);

/// The runtime's version run: a start failure names the system error, any
/// other unsuccessful end gives the bare message.
support::Result<void> check_runtime_version(const std::filesystem::path& executable);

} // namespace brin::installer

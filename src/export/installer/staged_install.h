#pragma once
// The last steps of an install: the record of where the files came from,
// written into the staged folder, and the swap that puts the staged folder
// in place of the installed one, keeping the prior copy until the move has
// succeeded and moving it back when it fails.

#include "support/result.h"

#include <filesystem>
#include <string>

namespace brin::installer {

struct InstallRecord {
    std::string asset;
    std::string download_url;
    std::string release;
    std::string sha256;
    std::string source;
};

inline constexpr const char* install_record_file_name = "brindlemar-install.json";

/// Writes `brindlemar-install.json` into `staging` (keys in sorted order,
/// two-space indentation, no final line end).
support::Result<void> write_install_record(const InstallRecord& record, const std::filesystem::path& staging);

/// Replaces `runtime` by `staging`, keeping the prior copy at
/// `runtime.previous` until the move succeeded.
support::Result<void> install_staged_runtime(const std::filesystem::path& staging, const std::filesystem::path& runtime);

} // namespace brin::installer

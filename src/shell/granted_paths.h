#pragma once
// The files and folders the user granted the page at run time (picked in a
// dialog, or documents opened from outside with their folders), kept in a
// file of the program's own so that a folder picked once stays readable
// after a restart. Only the shell writes it; the page cannot grant anything.
//
//   {"folders": ["/media/usb/notes"], "files": ["/srv/shared/plan.md"],
//    "documentFolders": ["/srv/shared"]}
//
// Oldest first; each list keeps the newest kGrantedPathsKept entries.

#include "support/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace brin::shell {

inline constexpr std::size_t kGrantedPathsKept = 500;

struct GrantedPaths {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    /// The folders of documents opened from outside.
    std::vector<std::string> document_folders;
};

/// What `file` holds; nothing when it is missing, too large or not of the
/// form above. Entries that are not absolute paths are left out.
GrantedPaths read_granted_paths(const std::filesystem::path& file);

/// Replaces `file` (its folder is made when missing) in one step.
support::Result<void> write_granted_paths(const std::filesystem::path& file, const GrantedPaths& paths);

} // namespace brin::shell

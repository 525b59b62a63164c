#pragma once
// The files and folders the user picked in a dialog (a folder, a document
// with its folder, a file), kept in a file of the program's own so that a
// folder picked once stays readable after a restart. Only the shell writes
// it, readable by its owner alone; the page cannot grant anything.
//
//   {"picked": true, "folders": ["/media/usb/notes"],
//    "files": ["/srv/shared/plan.md"], "documentFolders": ["/srv/shared"]}
//
// Oldest first; each list keeps the newest kGrantedPathsKept entries.
// Files written before "picked" was set also kept the documents launched or
// dropped and their folders, which cannot be told from the picked ones: of
// such a file only the folders, picked in the folder dialog, are taken.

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

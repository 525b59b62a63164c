#pragma once
// The desktop trash as the freedesktop Trash specification lays it out:
// the home trash for files on the home trash's volume, otherwise a trash
// at the top of the file's own volume. Each trashed file gets an info
// record (original path and deletion time) created exclusively before the
// file moves, so two files of the same name never take the same place.

#include "support/result.h"
#include "workspace/file_operation_result.h"

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace brin::workspace {

/// Where the trash is looked for; `from_environment()` gives the real one.
struct TrashSettings {
    std::string data_home;  // XDG_DATA_HOME, else HOME/.local/share; empty: none
    std::vector<std::string> mount_tables { "/proc/mounts", "/etc/mtab" };
    uid_t uid = 0;
    std::time_t now = 0;

    static TrashSettings from_environment();
};

/// Moves one file (a canonical absolute path) into the trash and returns
/// its path there; the message is the trash's own description.
support::Result<std::string> move_to_trash(const std::string& path, const TrashSettings& settings);


/// Checks the root and the document; with `apply` moves it to the trash.
support::Result<FileOperationResult> trash_workspace_file(std::string_view root, std::string_view relative, bool apply,
    const TrashSettings& settings);

} // namespace brin::workspace

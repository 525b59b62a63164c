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

/// The system's no-replace rename and hard link, each from a path to a
/// name in the folder `to_dir`: 0, or -1 with errno set.
int rename_no_replace_at(const char* from, int to_dir, const char* to_name);
int link_at(const char* from, int to_dir, const char* to_name);

/// The calls that put a file into the trash without replacing anything.
/// Tests stand in for file systems that lack them: NFS, SMB and many FUSE
/// mounts answer EINVAL to the no-replace rename, and some have no hard
/// links either.
struct TrashMoveCalls {
    using Call = int (*)(const char* from, int to_dir, const char* to_name);
    Call rename_no_replace = &rename_no_replace_at;
    Call link = &link_at;
};

/// Where the trash is looked for; `from_environment()` gives the real one.
struct TrashSettings {
    std::string data_home;  // support::user_data_home(); empty: none
    std::vector<std::string> mount_tables { "/proc/mounts", "/etc/mtab" };
    uid_t uid = 0;
    std::time_t now = 0;
    TrashMoveCalls moves {};

    static TrashSettings from_environment();
};

/// Moves one file (a canonical absolute path) into the trash and returns
/// its path there; the message is the trash's own description. Where the
/// no-replace rename is not supported the file is hard-linked into the
/// trash and its old name removed; where hard links are not supported
/// either, it is renamed after checking that its name in the trash is free.
support::Result<std::string> move_to_trash(const std::string& path, const TrashSettings& settings);

/// Checks the root and the document; with `apply` moves it to the trash.
support::Result<FileOperationResult> trash_workspace_file(std::string_view root, std::string_view relative, bool apply,
    const TrashSettings& settings);

} // namespace brin::workspace

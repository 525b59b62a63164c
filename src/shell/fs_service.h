#pragma once
// The file-system service of the pages: reads, writes, listings, folder
// creation and file information, each refused outside the scope with
// "forbidden path: {}". Plain file work, no GTK; runs on the blocking pool.

#include "shell/path_scope.h"
#include "shell/service_call.h"

namespace brin::shell {

/// Reads larger than this are refused rather than copied into the page.
inline constexpr std::uintmax_t kMaxReadBytes = 20u * 1024 * 1024;

/// Runs one operation: read_text_file, read_file, write_text_file,
/// write_file, read_dir, exists, mkdir, stat, and for pictures
/// read_picture {path, document?} (through picture_file.h, the document's
/// folder added to the picture folders) and picture_folders {folders};
/// home_scope answers {refused: null | "root" | "missing" | "not-owned"}. Writes take the path from the
/// "path" header (percent-encoded) and the contents from the byte body and
/// replace the whole file at once (file_commit.h); an "options" header
/// {"createNew": true} refuses a target that exists.
ServiceReply run_fs_operation(const ServiceCall& call, FsScope& scope);

} // namespace brin::shell

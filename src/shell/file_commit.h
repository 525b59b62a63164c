#pragma once
// Whole-file writes of the file-system service. The bytes go to a flushed
// temporary file beside the target ("." + random letters + ".tmp"), which
// then takes the target's name, so a crash or a full disk leaves the old
// file or none, never a torn one. A new file gets 0666 less the umask; a
// replaced one keeps its permission bits; a file only its owner may read
// is 0600 either way.
//
// The create-new form never replaces anything. It tries, in order: a rename
// that refuses an existing name, a hard link (then the temporary name is
// removed), and where the file system offers neither (FAT, exFAT, some FUSE
// and network mounts) an exclusive create of the target itself, written in
// place and removed when the write fails. Each route fails on an existing
// target.

#include "support/result.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <sys/types.h>

namespace brin::shell {

enum class CommitMode { Replace, CreateNew };

/// Who may read the written file: as before (a replaced file keeps its
/// bits, a new one gets 0666 less the umask), or its owner alone (0600,
/// also over a file that others could read).
enum class CommitAccess { AsBefore, OwnerOnly };

/// The system calls a commit makes where file systems differ or fail;
/// tests replace them. Each answers like the call it names (errno set).
struct CommitCalls {
    std::function<int(const char* from, const char* to)> rename_noreplace;
    std::function<int(const char* from, const char* to)> link;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;

    static CommitCalls system();
};

/// Writes `bytes` as the whole file `path` (absolute, its folder existing).
support::Result<void> commit_file(const std::string& path, std::span<const std::uint8_t> bytes, CommitMode mode,
    CommitAccess access = CommitAccess::AsBefore, const CommitCalls& calls = CommitCalls::system());

} // namespace brin::shell

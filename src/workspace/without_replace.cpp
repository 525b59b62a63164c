/*
 * Moves and copies single files so that an existing destination makes the call fail. A move first
 * tries a hard link and otherwise falls back to the copy, which creates its target exclusively and
 * counts the bytes it streams. The source is unlinked after the target is complete, and a target
 * created here is removed again when a later required step fails.
 */
#include "workspace/without_replace.h"

#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

namespace {

Error copy_limit_error()
{
    return Error("source exceeds the " + std::to_string(mutation_limit) + "-byte copy limit");
}

// Copies at most `cap` bytes; the count copied, or -1 with errno set.
long long copy_bytes(int from, int to, std::uint64_t cap)
{
    std::uint64_t total = 0;
    bool kernel_copy = true;
    while (total < cap) {
        auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(cap - total, 1 << 20));
        ssize_t moved = -1;
        if (kernel_copy) {
            // Null offsets make the kernel advance both file positions, so the read and write
            // fallback can carry on from the same place.
            moved = copy_file_range(from, nullptr, to, nullptr, chunk, 0);
            // These errors mean the kernel cannot copy between these two files; the same chunk is
            // tried again through the buffer, with nothing counted yet.
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel_copy = false;
                continue;
            }
        } else {
            char buffer[8192];
            moved = ::read(from, buffer, std::min(chunk, sizeof buffer));
            if (moved > 0 && !write_all(to, buffer, static_cast<std::size_t>(moved)))
                return -1;
        }
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (moved == 0)
            break;
        total += static_cast<std::uint64_t>(moved);
    }
    return static_cast<long long>(total);
}

} // namespace

Result<void> copy_without_replace(std::string_view from, std::string_view to)
{
    std::string source(from), target(to);
    struct stat info {};
    if (stat(source.c_str(), &info) != 0)
        return Error(last_io_error_text());
    if (static_cast<std::uint64_t>(info.st_size) > mutation_limit)
        return copy_limit_error();
    UniqueFd input(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input)
        return Error(last_io_error_text());
    UniqueFd output(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output)
        return Error(errno == EEXIST ? "destination already exists" : last_io_error_text());
    // One byte beyond the limit is allowed so that a source that grew after the stat shows up:
    // 8,388,608 bytes pass, a count of 8,388,609 is refused.
    long long copied = copy_bytes(input.get(), output.get(), mutation_limit + 1);
    if (copied < 0) {
        // The text is taken before unlink, which may overwrite errno.
        auto message = last_io_error_text();
        unlink(target.c_str());
        return Error(message);
    }
    if (static_cast<std::uint64_t>(copied) > mutation_limit) {
        unlink(target.c_str());
        return copy_limit_error();
    }
    // Carrying the permission bits is best effort, as for any copy tool.
    static_cast<void>(fchmod(output.get(), info.st_mode & 07777));
    return {};
}

Result<void> move_without_replace(std::string_view from, std::string_view to)
{
    std::string source(from), target(to);
    if (link(source.c_str(), target.c_str()) == 0) {
        if (unlink(source.c_str()) != 0) {
            auto message = last_io_error_text();
            // Both names lead to the same file, so dropping the new one restores the starting
            // state.
            unlink(target.c_str());
            return Error("could not remove the original after linking: " + message);
        }
        return {};
    }
    // Any other link failure falls through to the copy, which reports its own error.
    if (errno == EEXIST)
        return Error("destination already exists");
    auto copied = copy_without_replace(from, to);
    if (!copied)
        return copied;
    if (unlink(source.c_str()) != 0) {
        auto message = last_io_error_text();
        unlink(target.c_str());
        return Error("could not remove the original after copying: " + message);
    }
    return {};
}

} // namespace brin::workspace

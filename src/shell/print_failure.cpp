/*
 * Explains a failed print by probing its target afterwards. The outcome starts with the reason
 * alone. The folder's existence, a trial creation of the file and the free space are then looked
 * at in that order, and the first that accounts for the failure adds a cause and the folder.
 */
#include "shell/print_failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace brin::shell {

namespace {

std::optional<std::string> cause_of(int error_number)
{
    switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS:
        return "readOnlyFolder";
    case ENOSPC:
    case EDQUOT:
        return "diskFull";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return "nameRefused";
    default:
        // Also reached by 0 and by EEXIST, so a file that could be made, or is already there,
        // names no cause here.
        return std::nullopt;
    }
}

} // namespace

PrintFileChecks PrintFileChecks::system()
{
    return {
        [](const std::filesystem::path& file) {
            // O_EXCL turns an existing file into EEXIST, so the unlink below is reached only for a
            // file this call made.
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return errno;
            // Made only to learn whether it could be: the print left nothing.
            ::close(fd);
            ::unlink(file.c_str());
            return 0;
        },
        [](const std::filesystem::path& folder) -> std::optional<std::uintmax_t> {
            struct statvfs info {};
            if (::statvfs(folder.c_str(), &info) != 0)
                return std::nullopt;
            // f_bavail counts units of f_frsize: 1000 blocks of 4096 bytes give 4096000. The cast
            // comes first so that the product is formed at full width.
            return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
        },
    };
}

support::Json print_failure_outcome(std::string reason, const std::optional<std::filesystem::path>& pdf, const PrintFileChecks& checks)
{
    support::Json outcome { { "outcome", "failed" }, { "reason", std::move(reason) } };
    if (!pdf || !pdf->has_parent_path())
        return outcome;
    const auto folder = pdf->parent_path();
    std::error_code error;
    std::optional<std::string> cause;
    if (!std::filesystem::is_directory(folder, error))
        cause = "missingFolder";
    else
        cause = cause_of(checks.create(*pdf));
    // An empty file can still be made on a full disk; its pages cannot.
    if (!cause && checks.free_bytes(folder) == 0u)
        cause = "diskFull";
    if (!cause)
        return outcome;
    outcome["cause"] = *cause;
    outcome["folder"] = folder.string();
    if (*cause == "nameRefused")
        outcome["name"] = pdf->filename().string();
    return outcome;
}

} // namespace brin::shell

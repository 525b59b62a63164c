/*
 * Makes temporary file names that carry the writer's process id, and reads that id back later to
 * judge whether the writer is gone. Both directions share the prefix and suffix, so they must
 * change together.
 */
#include "history/partial_files.h"

#include "support/digest.h"
#include "support/random.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace brin::history {

namespace {

constexpr std::string_view partial_prefix = "partial-";
constexpr std::string_view partial_suffix = ".tmp";

} // namespace

std::string partial_file_name()
{
    // The random part keeps apart several files written by one process.
    return std::string(partial_prefix) + std::to_string(getpid()) + "-" + support::to_hex(support::random_bytes(8)) + std::string(partial_suffix);
}

bool is_abandoned_partial(std::string_view name)
{
    // A name of another shape is never reported as abandoned, so foreign files are left alone.
    if (!name.starts_with(partial_prefix) || !name.ends_with(partial_suffix))
        return false;
    auto rest = name.substr(partial_prefix.size());
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return false;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > std::numeric_limits<pid_t>::max() / 10)
            return false;
        pid = pid * 10 + (c - '0');
    }
    // Signal 0 delivers nothing and only checks that the process exists. Only ESRCH means it is
    // gone; EPERM means it runs under another user, so its file is kept.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace brin::history

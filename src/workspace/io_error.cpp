/*
 * Converts a file time to whole milliseconds, dropping any finer part.
 */
#include "workspace/io_error.h"

#include <limits>

namespace brin::workspace {

std::optional<std::uint64_t> file_time_ms(const struct timespec& time)
{
    if (time.tv_sec < 0)
        return std::nullopt;
    auto seconds = static_cast<std::uint64_t>(time.tv_sec);
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Subtracting 999 first leaves room for the milliseconds added after the multiplication.
    if (seconds > (max - 999) / 1000)
        return std::nullopt;
    return seconds * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000000;
}

} // namespace brin::workspace

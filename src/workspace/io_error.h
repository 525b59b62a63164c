#pragma once
// System errors as the texts every workspace and history message carries,
// and file times as milliseconds.

#include "support/os_error.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace brin::workspace {

/// "No such file or directory (os error 2)" for the current `errno`.
inline std::string last_io_error_text() { return support::os_error_text(errno); }

/// Milliseconds since 1970-01-01T00:00:00Z of a file time; none when it is
/// earlier than the epoch or the product overflows 64 bits.
std::optional<std::uint64_t> file_time_ms(const struct timespec& time);

} // namespace brin::workspace

#pragma once
// Reading a whole file under a byte cap, as raw bytes or as text.

#include "support/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brin::workspace {

struct CappedText {
    std::string text;  // UTF-8, invalid sequences replaced by U+FFFD
    std::uint64_t bytes = 0;  // bytes read from the file
};

/// The raw bytes of a file of at most `cap` bytes, also when it grew past
/// its size after being opened: "file exceeds the {cap}-byte limit".
/// Failing to open, inspect or read gives the system error text.
support::Result<std::string> read_raw_capped(std::string_view path, std::uint64_t cap);

/// The file's content when it holds at most `cap` bytes, also when it grew
/// past its size after being opened: "file exceeds the {cap}-byte limit".
/// Failing to open, inspect or read gives the system error text.
support::Result<CappedText> read_file_capped(std::string_view path, std::uint64_t cap);

} // namespace brin::workspace

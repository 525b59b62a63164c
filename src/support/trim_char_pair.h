#pragma once
// Trimming of two chosen characters from both ends of a text, used where
// line ends must go but other white space must stay (git log records),
// or brackets must go from around an address.

#include <string_view>

namespace brin::support {

/// `text` without every leading and trailing occurrence of `first` or
/// `second`: trim_char_pair("\r\nabc\n", '\r', '\n') is "abc".
constexpr std::string_view trim_char_pair(std::string_view text, char first, char second)
{
    const auto is_trimmed = [&](char c) { return c == first || c == second; };
    while (!text.empty() && is_trimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_trimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace brin::support

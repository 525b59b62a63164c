#pragma once
// The few Unicode text operations the tree and the search need, over ICU.

#include <string>
#include <string_view>

namespace brin::workspace {

/// Full Unicode lower-casing (root locale, final sigma included) of valid
/// UTF-8 text.
std::string lowercase_full(std::string_view text);

/// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

/// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

/// ASCII letters lowered in place; other bytes untouched.
void lowercase_ascii(std::string& text);

} // namespace brin::workspace

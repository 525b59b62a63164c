#pragma once
// Case folding for the tree and the search: plain ASCII text is lowered
// byte by byte, anything else by full Unicode rules (support/unicode.h).

#include <string>
#include <string_view>

namespace brin::workspace {

/// Full Unicode lower-casing, with a fast path for ASCII text.
std::string lowercase_full(std::string_view text);

/// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

/// ASCII letters lowered in place; other bytes untouched.
void lowercase_ascii(std::string& text);

} // namespace brin::workspace

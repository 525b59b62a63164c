#pragma once
// Unicode text rules over ICU: case mapping, character classes and
// normalisation, for the index, the search, tags and slugs.
//
// Every function takes UTF-8; invalid sequences read as U+FFFD (see
// make_valid_utf8 in utf8.h). Nothing here depends on the user's locale.

#include <string>
#include <string_view>

namespace brin::support {

/// Full Unicode lower-casing (the root locale's rules): a final capital
/// sigma becomes "ς", "İ" becomes "i" + U+0307, and a character may map to
/// several.
std::string to_lower(std::string_view text);

/// The Unicode White_Space property (tab to carriage return, space, U+0085,
/// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

/// Alphabetic, or numeric (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);

/// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

/// Compatibility decomposition (NFKD): "é" becomes "e" + U+0301, "ﬁ" "fi".
std::string nfkd(std::string_view text);

/// The text's scalar values, and back.
std::u32string to_utf32(std::string_view text);
std::string to_utf8(std::u32string_view text);

} // namespace brin::support

#pragma once
// Unicode helpers for the index: character classes, case mapping and
// counting over UTF-8 text. The index treats "white space" as the Unicode
// White_Space property and "alphanumeric" as Alphabetic or Numeric.

#include <cstddef>
#include <string>
#include <string_view>

namespace brin::index {

/// Decodes the code point at `pos` and advances `pos` past it. Invalid
/// bytes decode as U+FFFD one byte at a time, so a walk always ends.
char32_t next_code_point(std::string_view text, std::size_t& pos);

bool is_white_space(char32_t c);
bool is_alphanumeric(char32_t c);

/// The number of Unicode scalar values in the text.
std::size_t char_count(std::string_view text);

/// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

/// Full Unicode lower-casing (the final-sigma rule included).
std::string lower_case(std::string_view text);

/// Lower-cases one character into `out` (one to three characters).
void append_lower_case(char32_t c, std::string& out);

/// Full Unicode case folding, as used to compare reference labels.
std::string fold_case(std::string_view text);

void append_utf8(char32_t c, std::string& out);

/// Whether `pos` is at the start of a UTF-8 sequence (or at the end).
bool is_char_boundary(std::string_view text, std::size_t pos);

} // namespace brin::index

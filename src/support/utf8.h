#pragma once
// Lossy UTF-8: text from paths, URLs and processes may hold invalid bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace brin::support {

/// The same text with every invalid UTF-8 sequence replaced by U+FFFD,
/// one for each maximal invalid subpart (so a truncated three-byte sequence
/// gives one U+FFFD, as ICU and browsers decode it).
std::string make_valid_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

/// Characters (Unicode scalar values) in the text as make_valid_utf8
/// decodes it: each replacement counts once. Length limits on names, paths
/// and texts count this, not bytes.
std::size_t count_chars(std::string_view text);

/// Decodes %XX escapes (a '%' not followed by two hex digits stays as it
/// is), then makes the result valid UTF-8.
std::string percent_decode_lossy(std::string_view text);

} // namespace brin::support

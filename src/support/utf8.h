#pragma once
// Lossy UTF-8: text from paths, URLs and processes may hold invalid bytes.

#include <string>
#include <string_view>

namespace brin::support {

/// The same text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string make_valid_utf8(std::string_view bytes);

/// Decodes %XX escapes (a '%' not followed by two hex digits stays as it
/// is), then makes the result valid UTF-8.
std::string percent_decode_lossy(std::string_view text);

} // namespace brin::support

#pragma once
// Z85: printable text for binary keys, four bytes to five characters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brin::shell {

/// Encodes `bytes`, whose size must be a multiple of four (else none).
std::optional<std::string> z85_encode(const std::vector<std::uint8_t>& bytes);

/// A fresh per-launch invoke key: 16 random bytes as 20 Z85 characters.
std::string new_invoke_key();

} // namespace brin::shell

#pragma once
// SHA-256 digests and Base64, over OpenSSL's EVP interface.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brin::support {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);
Sha256 sha256(std::string_view text);

/// Lower-case hexadecimal, two characters a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

/// Standard Base64 with padding.
std::string to_base64(std::span<const std::uint8_t> bytes);

} // namespace brin::support

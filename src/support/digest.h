#pragma once
// SHA-256 digests and Base64, over OpenSSL's EVP interface.

#include "support/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brin::support {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);
Sha256 sha256(std::string_view text);

/// The SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

/// The SHA-256 of a file's content as 64 lower-case hexadecimal digits,
/// read in 1 MiB pieces through one buffer, so any size fits in memory.
/// Fails with the system error text when the file cannot be opened or read.
Result<std::string> sha256_file_hex(const std::filesystem::path& file);

/// Lower-case hexadecimal, two characters a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

/// Standard Base64 with padding.
std::string to_base64(std::span<const std::uint8_t> bytes);

/// The bytes of standard padded Base64; none for any other text.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text);

} // namespace brin::support

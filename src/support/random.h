#pragma once
// Cryptographically strong random bytes from the system generator.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brin::support {

/// Fills `size` bytes from OpenSSL's generator. When none can be had the
/// process stops with "failed to get random bytes": every caller needs the
/// bytes to be unpredictable, and there is no safe fallback.
std::vector<std::uint8_t> random_bytes(std::size_t size);

/// One unpredictable unsigned 64-bit number (same failure rule).
std::uint64_t random_u64();

/// A random (version 4) UUID, lower-case and hyphenated: 36 characters
/// such as "3f2b8c1e-9a4d-4e7f-b2c6-0d1e2f3a4b5c".
std::string uuid_v4();

} // namespace brin::support

/*
 * Draws bytes from OpenSSL and shapes them into a 64-bit number or a UUID. Both go through
 * random_bytes, so a generator failure ends the process before a value is returned.
 */
#include "support/random.h"

#include "support/digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/rand.h>

namespace brin::support {

std::vector<std::uint8_t> random_bytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    if (size > 0 && RAND_bytes(bytes.data(), static_cast<int>(size)) != 1) {
        std::fputs("failed to get random bytes\n", stderr);
        std::abort();
    }
    return bytes;
}

std::uint64_t random_u64()
{
    auto bytes = random_bytes(sizeof(std::uint64_t));
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

std::string uuid_v4()
{
    auto bytes = random_bytes(16);
    // The mask keeps the low bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string hex = to_hex(bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

} // namespace brin::support

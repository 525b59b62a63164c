/*
 * Turns each group of four bytes into five base-85 characters, and makes launch keys by encoding
 * 16 random bytes, a length that passes the multiple-of-four check.
 */
#include "shell/z85.h"

#include "support/random.h"

#include <array>

namespace brin::shell {

namespace {

constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

} // namespace

std::optional<std::string> z85_encode(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() % 4)
        return std::nullopt;
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        std::uint32_t value = std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16
            | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        std::array<char, 5> group;
        // Remainders come out lowest digit first, so the group fills from its end: bytes 0, 0, 0,
        // 86 give 86 = 1 * 85 + 1, written "00011".
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = kAlphabet[value % 85];
            value /= 85;
        }
        text.append(group.data(), group.size());
    }
    return text;
}

std::string new_invoke_key()
{
    return *z85_encode(support::random_bytes(16));
}

} // namespace brin::shell

#include "support/random.h"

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

} // namespace brin::support

/*
 * Checks Z85 encoding against fixed vectors, and the length and freshness of invoke keys.
 */
#include "shell/z85.h"

#include <gtest/gtest.h>

namespace brin::shell {
namespace {

TEST(Z85, EncodesKnownVectors)
{
    EXPECT_EQ(z85_encode({ 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B }), "HelloWorld");
    EXPECT_EQ(z85_encode({ 0, 0, 0, 0 }), "00000");
    EXPECT_EQ(z85_encode({ 0xFF, 0xFF, 0xFF, 0xFF }), "%nSc0");
    EXPECT_EQ(z85_encode({}), "");
    // Four bytes become five characters, so three bytes cannot be encoded, while empty input gives
    // empty text.
    EXPECT_EQ(z85_encode({ 1, 2, 3 }), std::nullopt);
}

TEST(Z85, InvokeKeysAreTwentyFreshCharacters)
{
    auto first = new_invoke_key();
    auto second = new_invoke_key();
    EXPECT_EQ(first.size(), 20u);
    EXPECT_NE(first, second);
}

} // namespace
} // namespace brin::shell

/*
 * Checks that trim_char_pair strips any mix of its two characters from both ends and stops at the
 * first other character, leaving inner ones alone.
 */
#include "support/trim_char_pair.h"

#include <gtest/gtest.h>

using namespace brin::support;

namespace {

TEST(TrimCharPair, RemovesOnlyTheTwoCharactersFromBothEnds)
{
    EXPECT_EQ(trim_char_pair("\r\n\nabc\r\n", '\r', '\n'), "abc");
    EXPECT_EQ(trim_char_pair(" \nabc\n ", '\r', '\n'), " \nabc\n ");
    EXPECT_EQ(trim_char_pair("a\r\nb", '\r', '\n'), "a\r\nb");
    EXPECT_EQ(trim_char_pair("\n\r\n", '\r', '\n'), "");
    EXPECT_EQ(trim_char_pair("[::1]", '[', ']'), "::1");
}

} // namespace

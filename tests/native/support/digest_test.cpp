/*
 * Checks SHA-256 of files against the digest of the same bytes in memory, the error texts for
 * paths that cannot be read, and the form of random UUIDs.
 */
#include "support/digest.h"
#include "support/random.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

using namespace brin::support;
using brin::support::testing::TempDir;

namespace {

TEST(DigestTest, FileDigestMatchesTheInMemoryDigestAcrossChunkBoundaries)
{
    TempDir dir;
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An empty file, exactly one mebibyte, three bytes more, and one byte short of three
    // mebibytes.
    for (std::size_t size : { std::size_t(0), std::size_t(1024 * 1024), std::size_t(1024 * 1024 + 3), std::size_t(3 * 1024 * 1024 - 1) }) {
        std::string content(size, '\0');
        // The second term shifts the pattern over the file: byte 0 is 0, but byte 1048576 is 1048
        // mod 256 = 24. A block read twice or in the wrong place therefore shows in the digest.
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 7 + i / 1000);
        auto file = dir.write("data-" + std::to_string(size), content);
        auto digest = sha256_file_hex(file);
        ASSERT_TRUE(digest) << digest.error().message();
        EXPECT_EQ(*digest, sha256_hex(content)) << size;
    }
}

TEST(DigestTest, UnreadableFilesGiveTheSystemErrorText)
{
    TempDir dir;
    auto missing = sha256_file_hex(dir.path() / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
    auto folder = sha256_file_hex(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");
}

TEST(RandomTest, UuidsAreVersionFourAndDistinct)
{
    // The third group starts with the version digit 4, the fourth with 8, 9, a or b for the
    // variant bits.
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        auto id = uuid_v4();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

} // namespace

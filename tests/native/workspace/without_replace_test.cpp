/*
 * Checks that move_without_replace and copy_without_replace refuse an occupied destination and
 * otherwise carry over content and, where a copy is made, the mode. Failures are told apart by
 * their error message.
 */
#include "fs_fixture.h"

#include "workspace/path_rules.h"
#include "workspace/without_replace.h"

using namespace brin::workspace;

namespace {

class WithoutReplaceTest : public brin::testing::TempFolderTest { };

TEST_F(WithoutReplaceTest, MoveNeverReplaces)
{
    auto from = write("a.md", "source");
    auto taken = write("taken.md", "keep");
    // The link's target does not exist, so an existence check that follows links would take this
    // name for free.
    ASSERT_EQ(symlink("nowhere", at("dangling.md").c_str()), 0);

    for (const auto& to : { taken, at("dangling.md") }) {
        auto result = move_without_replace(from, to);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "destination already exists");
    }
    EXPECT_EQ(read(from), "source");
    EXPECT_EQ(read(taken), "keep");

    ASSERT_TRUE(move_without_replace(from, at("b.md")));
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(read(at("b.md")), "source");
}

TEST_F(WithoutReplaceTest, MoveAcrossFileSystemsCopies)
{
    // A rename cannot cross file systems, so a separate mount forces the move to copy and then
    // remove the source.
    if (!mount_tmpfs("other", "1m"))
        GTEST_SKIP() << "cannot mount a tmpfs here";
    auto from = write("a.md", "across");
    chmod(from.c_str(), 0604);
    ASSERT_TRUE(move_without_replace(from, at("other/a.md")));
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(read(at("other/a.md")), "across");
    EXPECT_EQ(mode_of(at("other/a.md")), 0604u);
}

TEST_F(WithoutReplaceTest, CopyCarriesBytesAndModeUpToTheLimit)
{
    // Distinct first and last bytes around a run of NULs expose a copy that is cut short or stops
    // at a NUL.
    std::string bytes(mutation_limit, '\0');
    bytes[0] = 'x';
    bytes.back() = 'y';
    auto exact = write("exact.md", bytes);
    chmod(exact.c_str(), 0640);
    ASSERT_TRUE(copy_without_replace(exact, at("copy.md")));
    EXPECT_EQ(read(at("copy.md")), bytes);
    EXPECT_EQ(mode_of(at("copy.md")), 0640u);

    EXPECT_EQ(copy_without_replace(exact, at("copy.md")).error().message(), "destination already exists");

    // One byte past the limit, 8388609 in all, is refused, and no partial destination may remain.
    auto over = write("over.md", bytes + "z");
    EXPECT_EQ(copy_without_replace(over, at("big.md")).error().message(), "source exceeds the 8388608-byte copy limit");
    EXPECT_FALSE(exists(at("big.md")));
}

} // namespace

/*
 * Runs the last stage of an install on real folders: writing the install record into staging, then
 * swapping staging in for the runtime. The fixture prepares a filled staging folder and no
 * installed copy, and tests that need an older copy add it themselves. Each swap is judged by
 * which marker file, "new" or "old", ends up in the runtime folder.
 */
#include "export/installer/staged_install.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace brin::installer {
namespace {

namespace fs = std::filesystem;

class StagedInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs apart, and the removal below clears
        // what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("brin-swap-" + std::to_string(::getpid()) + "-"
                   + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        staging = root / "runtime.installing";
        runtime = root / "runtime";
        fs::create_directories(staging);
        std::ofstream(staging / "new") << "new";
    }
    void TearDown() override { fs::remove_all(root); }

    // A missing file reads as empty text, so comparing with "new" or "old" also proves that the
    // file exists.
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root;
    fs::path staging, runtime;
};

TEST_F(StagedInstallTest, RecordListsItsKeysInSortedOrder)
{
    ASSERT_TRUE(write_install_record({ "a.tar.gz", "https://h/a.tar.gz", "3.1.11", std::string(64, 'f'), "github.com/o/r" }, staging));
    EXPECT_EQ(read(staging / "brindlemar-install.json"),
        "{\n  \"asset\": \"a.tar.gz\",\n  \"downloadUrl\": \"https://h/a.tar.gz\",\n  \"release\": \"3.1.11\",\n"
        "  \"sha256\": \"" + std::string(64, 'f') + "\",\n  \"source\": \"github.com/o/r\"\n}");

    // The target folder is not created on demand, so the system's error 2 reaches the message.
    auto failed = write_install_record({}, root / "missing");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "The install record could not be saved: No such file or directory (os error 2)");
}

TEST_F(StagedInstallTest, SwapReplacesTheInstalledCopyAndDropsLeftovers)
{
    fs::create_directories(runtime);
    std::ofstream(runtime / "old") << "old";
    // The leftover is given content because a rename cannot replace a non-empty folder, so it has
    // to be cleared before the old copy can be set aside there.
    fs::create_directories(root / "runtime.previous" / "stale");
    ASSERT_TRUE(install_staged_runtime(staging, runtime));
    EXPECT_EQ(read(runtime / "new"), "new");
    EXPECT_FALSE(fs::exists(runtime / "old"));
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(root / "runtime.previous"));
}

TEST_F(StagedInstallTest, SwapWithoutAnInstalledCopyMovesStagingIntoPlace)
{
    ASSERT_TRUE(install_staged_runtime(staging, runtime));
    EXPECT_EQ(read(runtime / "new"), "new");
}

TEST_F(StagedInstallTest, FailedMovePutsThePriorCopyBack)
{
    fs::create_directories(runtime);
    std::ofstream(runtime / "old") << "old";
    fs::remove_all(staging);  // nothing to move: the rename fails after the old copy was set aside
    auto result = install_staged_runtime(staging, runtime);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "The verified runtime could not be installed: No such file or directory (os error 2)");
    // The old file proves the rollback, and the absent "runtime.previous" shows that the copy was
    // moved back rather than duplicated.
    EXPECT_EQ(read(runtime / "old"), "old");
    EXPECT_FALSE(fs::exists(root / "runtime.previous"));
}

} // namespace
} // namespace brin::installer

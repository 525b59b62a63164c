/*
 * Compares the JSON outcome of a failed print with GTK's reason plus, where one can be found, the
 * cause. The fixture gives each test an existing folder and builds the expected answers from one
 * plain outcome. One test injects the results of creating a file and of reading the free space.
 * The others let the real file system answer, for a missing folder, a usable folder and a name
 * that is too long.
 */
#include "shell/print_failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace brin::shell {
namespace {

namespace fs = std::filesystem;
using support::Json;

class PrintFailure : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // The process id keeps test processes that run at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("brin-print-failure-" + std::to_string(::getpid()));
    const Json plain { { "outcome", "failed" }, { "reason", "Error opening file" } };

    Json with_cause(const std::string& cause, const fs::path& in) const
    {
        Json outcome = plain;
        outcome["cause"] = cause;
        outcome["folder"] = in.string();
        return outcome;
    }
};

TEST_F(PrintFailure, AMissingFolderIsNamedAsTheCause)
{
    EXPECT_EQ(print_failure_outcome("Error opening file", folder / "gone" / "notes.pdf"), with_cause("missingFolder", folder / "gone"));
    EXPECT_EQ(print_failure_outcome("Error opening file", folder / "notes.pdf"), plain) << "the folder exists: GTK's reason alone";
    EXPECT_EQ(print_failure_outcome("Error opening file", std::nullopt), plain) << "a print to a printer";
}

// The tests run as root, who may write in any folder: the folder's answers
// are given here as a folder that refuses would give them.
TEST_F(PrintFailure, TheFolderTellsWhyTheFileCouldNotBeWritten)
{
    struct Case {
        int create_error;
        std::optional<std::uintmax_t> free;
        std::string cause;  // empty: GTK's reason alone
    };
    // No free space means a full disk even when creating the file gave 0 or EEXIST: { 0, 0u }
    // expects diskFull, while { 0, 1u << 20 }, with a mebibyte free, expects the plain outcome.
    for (const auto& [create_error, free, cause] : {
             Case { EACCES, 1u << 20, "readOnlyFolder" },
             Case { EPERM, 1u << 20, "readOnlyFolder" },
             Case { EROFS, 1u << 20, "readOnlyFolder" },
             Case { ENOSPC, 1u << 20, "diskFull" },
             Case { EDQUOT, 1u << 20, "diskFull" },
             Case { 0, 0u, "diskFull" },
             Case { EEXIST, 0u, "diskFull" },
             Case { ENAMETOOLONG, 1u << 20, "nameRefused" },
             Case { EINVAL, 1u << 20, "nameRefused" },
             Case { 0, 1u << 20, "" },
             Case { EEXIST, std::nullopt, "" },
             Case { EIO, 1u << 20, "" },
         }) {
        PrintFileChecks checks {
            [&](const fs::path&) { return create_error; },
            [&](const fs::path&) { return free; },
        };
        auto expected = cause.empty() ? plain : with_cause(cause, folder);
        // Of these causes only a refused name adds the file's own name. The expected value is a
        // copy, so plain is unchanged for the next case.
        if (cause == "nameRefused")
            expected["name"] = "notes.pdf";
        EXPECT_EQ(print_failure_outcome("Error opening file", folder / "notes.pdf", checks), expected) << create_error;
    }
}

TEST_F(PrintFailure, TheSystemChecksLeaveNothingBehindAndKnowANameTooLong)
{
    // With .pdf the name has 304 bytes, past the 255 that common Linux file systems allow.
    const std::string long_name(300, 'n');
    auto outcome = print_failure_outcome("Error opening file", folder / (long_name + ".pdf"));
    EXPECT_EQ(outcome.value("cause", ""), "nameRefused");
    EXPECT_EQ(outcome.value("name", ""), long_name + ".pdf");
    EXPECT_EQ(print_failure_outcome("Error opening file", folder / "notes.pdf"), plain);
    EXPECT_TRUE(fs::is_empty(folder)) << "the file made to look is removed again";
}

} // namespace
} // namespace brin::shell

#include "shell/print_failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace brin::shell {
namespace {

namespace fs = std::filesystem;
using support::Json;

TEST(PrintFailure, AMissingFolderIsNamedAsTheCause)
{
    const auto folder = fs::temp_directory_path() / ("brin-print-failure-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Json plain { { "outcome", "failed" }, { "reason", "Error opening file" } };
    Json missing = plain;
    missing["cause"] = "missingFolder";
    missing["folder"] = (folder / "gone").string();

    EXPECT_EQ(print_failure_outcome("Error opening file", folder / "gone" / "notes.pdf"), missing);
    EXPECT_EQ(print_failure_outcome("Error opening file", folder / "notes.pdf"), plain) << "the folder exists: GTK's reason alone";
    EXPECT_EQ(print_failure_outcome("Error opening file", std::nullopt), plain) << "a print to a printer";
    fs::remove_all(folder);
}

} // namespace
} // namespace brin::shell

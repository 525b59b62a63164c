#pragma once
// The two ways the program starts Pandoc: the version probe and an export.
// Nothing else of Pandoc is relied on.

#include "support/process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::exports {

/// The first line of `executable --version` (PAGER=cat, input from the null
/// device), "Pandoc" when it printed nothing; none when it could not start,
/// exited with an error or outran the probe time limit.
std::optional<std::string> probe_pandoc_banner(const std::filesystem::path& executable);

/// The word of a version banner that gives the version, and its number
/// before the first ".": "2.17" and 2 for "pandoc 2.17".
struct BannerVersion {
    std::string word;
    unsigned long long major { 0 };
    bool operator==(const BannerVersion&) const = default;
};

/// The first word of the banner that reads as a number before its first "."
/// (an unsigned decimal, one leading "+" allowed); none when no word does.
std::optional<BannerVersion> banner_version(std::string_view banner);

/// True when the first word of the banner that reads as a number before
/// its first "." (an unsigned decimal, one leading "+" allowed) is at
/// least 3: "pandoc 3.1.11" passes, "pandoc 2.19.2" and "Pandoc" do not.
bool banner_reports_pandoc_3(std::string_view banner);

/// The engine reports Pandoc 3 or later.
bool pandoc_version_of(const std::filesystem::path& executable);

/// How an export starts the engine: `args` as given, in the staging
/// folder, PAGER=cat and GIT_TERMINAL_PROMPT=0 added to the environment,
/// input and output on the null device, standard error into `stderr_file`.
support::ProcessOptions pandoc_export_process(const std::filesystem::path& executable,
    std::vector<std::string> args, const std::filesystem::path& staging, const std::filesystem::path& stderr_file);

} // namespace brin::exports

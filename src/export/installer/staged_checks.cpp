/*
 * Starts a staged executable once and turns a failed start or a bad exit into an error message,
 * leaving the staged files as they are for the caller to handle.
 */
#include "export/installer/staged_checks.h"
#include "support/process.h"

namespace brin::installer {

support::Result<void> verify_staged_export_engine(const std::filesystem::path& executable)
{
    if (!support::check_executable_runs(executable))
        return support::Error("The checksum-verified Pandoc engine could not start on this Linux device.");
    return {};
}

support::Result<void> check_runtime_version(const std::filesystem::path& executable)
{
    constexpr const char* message = "The checksum-verified Ollama runtime could not start on this Linux device";
    auto run = support::run_process(support::version_probe(executable));
    if (!run) {
        using Kind = support::ProcessError::Kind;
        if (run.error().kind == Kind::NotFound || run.error().kind == Kind::StartFailed)
            return support::Error(std::string(message) + ": " + run.error().message);
        return support::Error(message);
    }
    // The program did start, but it may still have ended badly, so its exit status counts too.
    if (!run->status.success())
        return support::Error(message);
    return {};
}

} // namespace brin::installer

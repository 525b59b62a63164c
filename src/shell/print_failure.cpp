#include "shell/print_failure.h"

namespace brin::shell {

support::Json print_failure_outcome(std::string reason, const std::optional<std::filesystem::path>& pdf)
{
    support::Json outcome { { "outcome", "failed" }, { "reason", std::move(reason) } };
    if (!pdf || !pdf->has_parent_path())
        return outcome;
    const auto folder = pdf->parent_path();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        outcome["cause"] = "missingFolder";
        outcome["folder"] = folder.string();
    }
    return outcome;
}

} // namespace brin::shell

#pragma once
// Reading the two status letters git prints for a file in its porcelain
// status format ("XY path").

#include <optional>
#include <string>
#include <string_view>

namespace brin::history {

struct PorcelainStatus {
    bool staged = false;
    bool modified = false;
    bool untracked = false;
    bool conflicted = false;

    bool operator==(const PorcelainStatus&) const = default;
};

/// The first two bytes of `git status --porcelain=v1` output, as valid
/// UTF-8; none when the output is shorter (a clean or ignored file).
std::optional<std::string> porcelain_status_code(std::string_view output);

/// "??" is untracked and nothing else; otherwise a letter in the first
/// place means staged, in the second modified, and the unmerged pairs
/// (DD, AU, UD, UA, DU, AA, UU) are conflicted as well.
PorcelainStatus classify_porcelain_status(const std::optional<std::string>& code);

} // namespace brin::history

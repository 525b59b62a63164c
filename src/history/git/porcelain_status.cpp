#include "history/git/porcelain_status.h"

#include "support/utf8.h"

#include <array>
#include <algorithm>

namespace brin::history {

std::optional<std::string> porcelain_status_code(std::string_view output)
{
    if (output.size() < 2)
        return std::nullopt;
    return support::make_valid_utf8(output.substr(0, 2));
}

PorcelainStatus classify_porcelain_status(const std::optional<std::string>& code)
{
    if (!code || code->empty())
        return {};
    if (*code == "??")
        return { .untracked = true };
    static constexpr std::array<std::string_view, 7> unmerged { "DD", "AU", "UD", "UA", "DU", "AA", "UU" };
    // The code holds two bytes, or more when an invalid byte became U+FFFD;
    // either way its first and last bytes tell whether each place is blank.
    return {
        .staged = code->front() != ' ',
        .modified = code->back() != ' ',
        .conflicted = std::ranges::find(unmerged, *code) != unmerged.end(),
    };
}

} // namespace brin::history

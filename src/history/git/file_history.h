#pragma once
// The commits that touched one document, newest first, followed across
// renames.

#include "support/command_args.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace brin::history {

/// The body of `git_file_history` (blocking). At most `limit` commits
/// (30 when absent, never more than 100); `truncated` tells whether git
/// had more. A repository without commits answers an empty list.
support::CommandReply git_file_history(std::string_view path, std::optional<std::uint64_t> limit);

} // namespace brin::history

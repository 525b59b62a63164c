#pragma once
// Read-only git awareness of one document, for the source-safety panel.
//
// Commands: `git_file_awareness` {path} and `git_file_history` {path,
// limit?}. Every git call goes through `run_git` (git_runner.h); the
// program never changes a repository. Missing git and a document outside
// any work tree are ordinary answers carrying a `reason`.

#include "support/command_spec.h"

#include <vector>

namespace brin::history {

std::vector<support::CommandSpec> git_commands();

} // namespace brin::history

#pragma once
// What git knows about one document: is git there, is the document in a
// work tree, the branch, and the document's status letters.

#include "support/command_args.h"

#include <string_view>

namespace brin::history {

/// The body of `git_file_awareness` (blocking). Missing git and a document
/// outside any work tree are answers with a `reason`, not failures.
support::CommandReply git_file_awareness(std::string_view path);

} // namespace brin::history

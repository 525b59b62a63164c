#pragma once
// Files the store writes under a temporary name first. They are named
// "partial-<pid>-<random>.tmp" (never ending in ".snapshot"), so that a
// listing can remove those whose writer is gone and leave those still
// being written.

#include <string>
#include <string_view>

namespace brin::history {

/// A fresh temporary name for this process.
std::string partial_file_name();

/// Whether `name` is a temporary file of a process that no longer runs.
bool is_abandoned_partial(std::string_view name);

} // namespace brin::history

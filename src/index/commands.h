#pragma once
// The index commands: `scan_workspace_index`, `query_workspace_index` and
// `workspace_backlinks`. Each builds a fresh index of its roots.

#include "support/command_spec.h"

#include <vector>

namespace brin::index {

std::vector<support::CommandSpec> index_commands();

} // namespace brin::index

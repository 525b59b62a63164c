#pragma once
// The index commands: `scan_workspace_index`, `query_workspace_index` and
// `workspace_backlinks`. Each answers from the warm index of its roots,
// refreshed by the call, with ready JSON text.

#include "support/command_spec.h"

#include <vector>

namespace brin::index {

std::vector<support::CommandSpec> index_commands();

} // namespace brin::index

#pragma once
// The index commands: `scan_workspace_index`, `query_workspace_index` and
// `workspace_backlinks`. Each answers from the warm index of its roots,
// refreshed by the call, with ready JSON text. `warm_workspace_index`
// refreshes that index ahead of need, at background priority, on the long
// lane.

#include "support/command_spec.h"

#include <vector>

namespace brin::index {

std::vector<support::CommandSpec> index_commands();

} // namespace brin::index

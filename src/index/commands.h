#pragma once
// The index commands: `scan_workspace_index`, `query_workspace_index` and
// `workspace_backlinks`. Each answers from the warm index of its roots,
// refreshed by the call, with ready JSON text. `warm_workspace_index`
// refreshes that index ahead of need, at background priority, on the long
// lane. A first build, whichever command asked for it, reports its progress
// as "workspace-index-progress" events {build, indexed, total}, then
// {build, finished: true, stopped}, and stops at `cancel_workspace_index`
// with its number.

#include "support/command_args.h"
#include "support/command_spec.h"

#include <vector>

namespace brin::index {

std::vector<support::CommandSpec> index_commands(support::EmitEvent emit);

} // namespace brin::index

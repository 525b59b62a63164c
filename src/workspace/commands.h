#pragma once
// The workspace commands offered to the dispatcher: read_tree,
// create_workspace_file, materialize_daily_note, search_workspace,
// save_asset, trash_workspace_file and document_content_hash. Each body
// decodes its arguments and does its file work in one blocking call.
// (The save and the rename of the open document need the version history
// and are offered by history_commands() in history/commands.h.)

#include "support/command_spec.h"

#include <vector>

namespace brin::workspace {

std::vector<support::CommandSpec> workspace_commands();

} // namespace brin::workspace

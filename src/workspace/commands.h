#pragma once
// Workspace documents: the backend's file work on the user's folders.
//
// Entry points, one header each: path_rules.h (the workspace gate and the
// document guard every file command passes), document_io.h (whole-file
// reads and the atomic replace), without_replace.h (moves and copies that
// never overwrite), file_operation_result.h (the answer of every change),
// read_capped.h, tree.h, search.h, create_file.h, daily_note.h, asset.h
// and trash.h. Nothing here keeps state between calls but the stops of
// running searches (search_stops.h), and nothing links GTK; the
// version history lives in src/history, which builds on this library.
//
// The commands below are offered to the dispatcher: read_tree,
// create_workspace_file, materialize_daily_note, search_workspace,
// cancel_workspace_search, save_asset, trash_workspace_file and
// document_content_hash. Each body decodes its arguments and does its file
// work in one blocking call; a search reports its progress through `emit`.
// (The save and the rename of the open document need the version history
// and are offered by history_commands() in history/commands.h.)
//
//   for (auto& spec : brin::workspace::workspace_commands(emit))
//       table.push_back(std::move(spec));

#include "support/command_spec.h"

#include <vector>

namespace brin::workspace {

std::vector<support::CommandSpec> workspace_commands(support::EmitEvent emit);

} // namespace brin::workspace

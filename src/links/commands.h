#pragma once
// `rename_workspace_file`, `move_workspace_file` and
// `duplicate_workspace_file`: give a workspace document a new name or
// place, optionally rewriting the links the move affects, or copy it.
// Every call can be a dry run (`apply` false) that returns the plan.

#include "links/apply.h"
#include "support/command_spec.h"
#include "workspace/file_operation_result.h"

#include <optional>
#include <string>
#include <vector>

namespace brin::workspace {

struct MoveRequest {
    std::string operation; // "rename" or "move"
    std::string root;
    std::string source_relative;
    std::string destination_relative;
    bool apply = false;
    bool rewrite_links = false;
    std::optional<bool> plan_links;
};

/// Plans without any write order, then applies (when asked) in the write
/// order of every document the plan writes.
support::Result<FileOperationResult> plan_move_with_link_rewrites(const MoveRequest& request,
    const DocumentReplacer& replace = atomic_document_replacer(), const support::WriteInOrder& in_order = support::write_without_order);

/// The rename's destination below the root, after the checks of the new
/// name, the root and the source.
support::Result<std::string> rename_destination_relative(std::string_view root, std::string_view source_relative, std::string_view new_name);

support::Result<FileOperationResult> rename_workspace_file_worker(std::string_view root, std::string_view source_relative,
    std::string_view new_name, bool apply, bool rewrite_links, std::optional<bool> plan_links);

support::Result<FileOperationResult> duplicate_workspace_file_worker(std::string_view root, std::string_view source_relative,
    std::string_view destination_relative, bool apply);

std::vector<support::CommandSpec> rewrite_commands();

} // namespace brin::workspace

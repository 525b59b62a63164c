#pragma once
// The one answer of every command that changes workspace files (create,
// rename, move, duplicate, trash, and the rename of the open document),
// whether it only planned the change or made it.

#include "support/command_args.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brin::workspace {

struct RewritePlanEntry {
    std::string document_path;
    std::uint64_t line = 0;
    std::string kind;  // "wiki" or "markdown"
    std::string from;
    std::string to;

    bool operator==(const RewritePlanEntry&) const = default;
};

struct FileOperationResult {
    std::string operation;  // "create", "rename", "move", "duplicate", "trash"
    std::optional<std::string> source_path;  // left out of the JSON when absent
    std::string destination_path;
    bool applied = false;
    bool collision_checked = true;
    bool link_rewrites_applied = false;
    std::vector<RewritePlanEntry> rewrite_plan;
    bool rewrite_plan_truncated = false;

    bool operator==(const FileOperationResult&) const = default;
};

/// The JSON object, keys in the fixed order; `sourcePath` only when set.
support::Json file_operation_result_json(const FileOperationResult& result);

/// The same object as compact JSON text.
std::string write_file_operation_result(const FileOperationResult& result);

} // namespace brin::workspace

#pragma once
// Making a new Markdown document inside a workspace root.

#include "support/result.h"
#include "workspace/file_operation_result.h"

#include <optional>
#include <string>
#include <string_view>

namespace brin::workspace {

/// Checks the root and the free destination, then (only when `apply`)
/// creates the missing folders and the file exclusively with `contents`
/// (absent: empty). A plan touches nothing on disk.
support::Result<FileOperationResult> create_workspace_file(std::string_view root, std::string_view relative,
    const std::optional<std::string>& contents, bool apply);

} // namespace brin::workspace

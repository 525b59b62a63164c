/*
 * Creates a document in two phases: every check runs first and fills in the result, then, only if
 * asked, the folders and the file are made. A plan therefore meets the same path and size errors
 * as a real run.
 */
#include "workspace/create_file.h"

#include "support/documents.h"
#include "workspace/document_io.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"


namespace brin::workspace {

using support::Error;
using support::Result;

Result<FileOperationResult> create_workspace_file(std::string_view root, std::string_view relative,
    const std::optional<std::string>& contents, bool apply)
{
    auto canonical_root = BRIN_TRY(validate_workspace_root(root));
    auto destination = BRIN_TRY(resolve_destination(canonical_root, relative));
    // Counted in bytes; contents of exactly the limit are accepted.
    if (contents && contents->size() > mutation_limit)
        return Error("new document exceeds the " + std::to_string(mutation_limit) + "-byte mutation limit");

    FileOperationResult result;
    result.operation = "create";
    result.destination_path = support::path_to_string(destination);
    // Set ahead of the work, but a failure below returns an error in place of this result.
    result.applied = apply;
    if (!apply)
        return result;

    auto folder = ensure_destination_folder(canonical_root, destination);
    if (!folder)
        return folder.error();
    // The name may have been taken since resolve_destination looked, so creation can still fail
    // here.
    auto created = create_new_file(destination, contents.value_or(""), "destination already exists");
    if (!created)
        return created.error();
    return result;
}

} // namespace brin::workspace

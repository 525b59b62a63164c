/*
 * Renames a document inside its own folder and carries its version history along, treating the two
 * as one change. The request is checked before anything moves, which yields a canonical source
 * path and a destination beside it. Then the file is renamed, its new path is resolved, and the
 * history is relocated from the old path to the new one. If the relocation fails, the rename is
 * undone, and the error tells whether the undoing worked.
 */
#include "history/relocate.h"
#include "history/saves.h"
#include "support/documents.h"
#include "support/utf8.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/without_replace.h"

#include <sys/stat.h>

namespace brin::history {

using support::Error;
using support::Result;
using workspace::last_io_error_text;

namespace {

// Accepts one plain path component, so that joining it to a folder stays in that folder: "a/b.md"
// splits into two names, "/b.md" is rooted, and "." and ".." stand for folders. The length is
// counted in characters, so 255 pass and 256 fail.
bool single_file_name(std::string_view name)
{
    if (name.empty() || support::count_chars(name) > 255)
        return false;
    auto parts = workspace::components_of(name);
    return !parts.rooted && parts.names.size() == 1 && parts.names[0] != "." && parts.names[0] != "..";
}

// Folds only A to Z, so "MD" equals "md" while bytes outside ASCII must match exactly. Sizes are
// compared first because std::equal would read past the end of a shorter `b`.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The checks that run before anything on disk changes; the canonical
// source and the destination path.
Result<std::pair<std::string, std::string>> check_rename(std::string_view path, std::string_view new_name)
{
    if (path.empty() || path.front() != '/')
        return Error("document path must be absolute");
    for (auto text : { path, new_name }) {
        if (auto checked = support::check_path_text(text); !checked)
            return checked.error();
    }
    if (!single_file_name(new_name))
        return Error("new name must be a single valid document filename");
    std::string owned(path);
    struct stat info {};
    // lstat describes the entry itself, so a link is recognised and refused below; stat would
    // describe its target and let the link through.
    if (lstat(owned.c_str(), &info) != 0)
        return Error("document is unavailable: " + last_io_error_text());
    if (S_ISLNK(info.st_mode))
        return Error("symbolic links cannot be renamed by this action");
    if (!S_ISREG(info.st_mode) || !support::is_supported_document(owned))
        return Error("source must be an existing Markdown or text document");
    if (static_cast<std::uint64_t>(info.st_size) > workspace::mutation_limit)
        return Error("document exceeds the " + std::to_string(workspace::mutation_limit) + "-byte mutation limit");
    // The document itself is no link at this point, but a folder above it may be, so the path
    // still has to be resolved.
    auto source = workspace::canonicalize(owned);
    if (!source)
        return Error("cannot resolve document: " + source.error().message());
    auto extension = workspace::extension_of(*source);
    if (!extension || support::make_valid_utf8(*extension) != *extension)
        return Error("source document has no supported extension");
    // The extension may change only in case: "note.md" can become "plan.MD" but not "plan.txt".
    auto new_extension = workspace::extension_of(new_name);
    if (!new_extension || !equal_ignoring_ascii_case(*new_extension, *extension))
        return Error("new name must keep the document extension");
    auto folder = workspace::parent_of(*source);
    if (!folder)
        return Error("document has no parent directory");
    auto destination = workspace::join_path(*folder, new_name);
    if (workspace::same_path(destination, *source))
        return Error("new name matches the current document name");
    return std::pair { *source, destination };
}

// Renames without replacing anything but another name of the document.
Result<void> rename_in_place(const std::string& source, const std::string& destination)
{
    struct stat info {};
    // A dangling link counts as an existing destination here, because lstat does not follow it.
    // Only ENOENT means the name is free; any other failure leaves that unknown and stops the
    // rename.
    if (lstat(destination.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Error("cannot inspect destination: " + last_io_error_text());
        return workspace::move_without_replace(source, destination);
    }
    // The name is taken, which is acceptable only if it resolves to the source itself, as a
    // symbolic link to the document does. A plain rename is then needed, since the move that
    // refuses to replace would stop at that entry.
    auto existing = workspace::canonicalize(destination);
    if (!existing)
        return Error("cannot resolve destination: " + existing.error().message());
    if (*existing != source)
        return Error("destination already exists");
    if (rename(source.c_str(), destination.c_str()) != 0)
        return Error(last_io_error_text());
    return {};
}

} // namespace

Result<workspace::FileOperationResult> rename_document_file(std::string_view history_root, std::string_view path,
    std::string_view new_name)
{
    auto [source, destination] = BRIN_TRY(check_rename(path, new_name));
    if (auto renamed = rename_in_place(source, destination); !renamed)
        return renamed.error();
    // History folders are named after a digest of the document's path, so the history must go to
    // the path that later lookups will resolve to.
    auto canonical = workspace::canonicalize(destination);
    if (!canonical)
        return Error("cannot resolve renamed document: " + canonical.error().message());
    if (auto moved = relocate_document_history(history_root, source, *canonical); !moved) {
        // The document goes back to the path that its history is still stored under, so the two
        // stay together.
        auto undone = restore_renamed_document(*canonical, source);
        if (undone)
            return Error("document rename was rolled back because its version history could not be moved: " + moved.error().message());
        return Error("document was renamed, but its version history could not be moved (" + moved.error().message()
            + ") and the rename could not be rolled back (" + undone.error().message() + ")");
    }
    workspace::FileOperationResult result;
    result.operation = "rename";
    result.source_path = support::path_to_string(source);
    result.destination_path = support::path_to_string(*canonical);
    result.applied = true;
    return result;
}

} // namespace brin::history

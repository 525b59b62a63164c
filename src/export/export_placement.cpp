/*
 * Swaps finished output into place using renames, with hidden siblings of the targets as backups.
 * The order is the same for one file or for a file with its folder: work out the backup names,
 * move the old entries aside, move the new ones in, delete the backups. When a step fails, the
 * earlier ones are undone in reverse and the error of the failed step is returned.
 */
#include "export/export_placement.h"

#include "export/export_files.h"
#include "support/os_error.h"
#include "support/random.h"

namespace brin::exports {

namespace fs = std::filesystem;
using support::Error;
using support::Result;

namespace {

// An existing entry, links followed, as the user would see it.
bool destination_exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Errors are ignored: this undoes a step after another failure, whose
// message is the one reported.
void move_back(const fs::path& backup, const fs::path& original)
{
    // Without a backup there was nothing to protect, so callers can undo a step without recording
    // whether it moved anything.
    if (target_path_exists(backup)) {
        std::error_code ignored;
        fs::rename(backup, original, ignored);
    }
}

Result<void> rename_or(const fs::path& from, const fs::path& to, std::string_view failure)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        return Error(std::string(failure) + support::os_error_text(error));
    return {};
}

} // namespace

Result<void> place_export_output(const fs::path& temporary_output, const fs::path& destination)
{
    auto backup = hidden_sibling(destination, "backup", support::uuid_v4());
    if (!backup)
        return Error("The export filename is invalid");
    // If the destination is a link to an existing file, the rename moves the link itself; the new
    // export takes its place and the linked file stays untouched.
    if (destination_exists(destination)) {
        if (auto moved = rename_or(destination, *backup, "The existing export could not be protected: "); !moved)
            return moved;
    }
    if (auto placed = rename_or(temporary_output, destination, "The completed export could not be placed at its destination: "); !placed) {
        move_back(*backup, destination);
        return placed;
    }
    if (target_path_exists(*backup))
        remove_path_quietly(*backup);
    return {};
}

Result<void> place_export_with_diagrams(const fs::path& temporary_output, const fs::path& destination,
    const fs::path& temporary_folder, const fs::path& diagram_folder)
{
    // Both backup names are worked out before the first rename, so an unusable name fails while
    // everything is still where it was. The shared uuid marks the two backups as a pair.
    const auto uuid = support::uuid_v4();
    auto output_backup = hidden_sibling(destination, "backup", uuid);
    if (!output_backup)
        return Error("The export filename is invalid");
    auto folder_backup = hidden_sibling(diagram_folder, "backup", uuid);
    if (!folder_backup)
        return Error("The diagram export folder is invalid");

    if (destination_exists(destination)) {
        if (auto moved = rename_or(destination, *output_backup, "The existing export could not be protected: "); !moved)
            return moved;
    }
    if (destination_exists(diagram_folder)) {
        if (auto moved = rename_or(diagram_folder, *folder_backup, "The existing diagram folder could not be protected: "); !moved) {
            move_back(*output_backup, destination);
            return moved;
        }
    }
    // The folder goes in before the output, so the new document appears only once its diagrams are
    // there.
    if (auto placed = rename_or(temporary_folder, diagram_folder, "The rendered diagrams could not be placed beside the export: "); !placed) {
        move_back(*folder_backup, diagram_folder);
        move_back(*output_backup, destination);
        return placed;
    }
    if (auto placed = rename_or(temporary_output, destination, "The completed export could not be placed at its destination: "); !placed) {
        // The new folder has to go first, since a rename cannot replace a folder that has
        // contents. The rendered diagrams go with it: after this failure `temporary_folder` is
        // gone, while `temporary_output` is still at its old path.
        remove_path_quietly(diagram_folder);
        move_back(*folder_backup, diagram_folder);
        move_back(*output_backup, destination);
        return placed;
    }
    // The export is already in place here, so a backup that cannot be deleted does not turn
    // success into an error.
    for (const auto& backup : { *output_backup, *folder_backup }) {
        if (target_path_exists(backup))
            remove_path_quietly(backup);
    }
    return {};
}

} // namespace brin::exports

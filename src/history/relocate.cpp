/*
 * Moves a document's version history to the folder of its new name, and can put a renamed document
 * back under its former path. The move is copy first, delete last: versions are listed, written
 * into the destination, and the destination is pruned before anything in the source is removed by
 * the closing cleanup. A failure while copying therefore leaves the source versions that were
 * listed in place. Versions that collide with different ones in the destination get a new id and
 * do not overwrite them.
 */
#include "history/relocate.h"

#include "history/store.h"
#include "history/version_index.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/without_replace.h"

#include <sys/stat.h>
#include <unistd.h>

namespace brin::history {

using support::Error;
using support::Result;
using workspace::join_path;
using workspace::last_io_error_text;

namespace {

bool same_version(const HistoryVersion& a, const HistoryVersion& b)
{
    return a.summary == b.summary && a.content == b.content;
}

// Writes `version` into `folder` under a fresh id derived from its own.
Result<void> write_renumbered(const std::string& folder, HistoryVersion version)
{
    // A base of 70 bytes plus a dash and up to four digits stays within the limit of 80. A longer
    // id gives way to the creation time, so 1700000000000 leads to "1700000000000-1".
    auto base = version.summary.id.size() <= 70 ? version.summary.id : std::to_string(version.summary.created_ms);
    for (int k = 1; k <= 9999; ++k) {
        auto candidate = base + "-" + std::to_string(k);
        if (candidate.size() > 80)
            continue;
        // The version was passed by value, so the new id does not reach the caller's copy.
        version.summary.id = candidate;
        auto error = write_history_version_file(join_path(folder, candidate + ".snapshot"), version.summary, version.content);
        if (!error)
            return {};
        // A taken name moves on to the next number; another error would recur for each number, so
        // it ends the search.
        if (error.value() != EEXIST)
            return Error(support::os_error_text(error));
    }
    return Error("could not allocate a unique history version identifier during rename");
}

// Puts one version into the destination folder unless it is already there.
Result<void> carry_version(const std::string& folder, const HistoryVersion& version)
{
    auto target = join_path(folder, version.summary.id + ".snapshot");
    struct stat info {};
    // lstat does not follow links, so even a dangling link counts as occupying the name.
    if (lstat(target.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Error(last_io_error_text());
        auto error = write_history_version_file(target, version.summary, version.content);
        if (!error)
            return {};
        // The name was free at the check but taken at the write, so the version falls through to a
        // new id.
        if (error.value() != EEXIST)
            return Error(support::os_error_text(error));
    } else if (auto present = read_history_version(target); present && same_version(*present, version)) {
        return {};
    }
    // Reached when the id is occupied by a different version, by one that cannot be read, or by a
    // file created meanwhile; the occupant is left as it is.
    return write_renumbered(folder, version);
}

} // namespace

Result<void> relocate_document_history(std::string_view root, std::string_view former, std::string_view renamed)
{
    auto source = document_history_dir(root, former);
    auto destination = document_history_dir(root, renamed);
    // This check must come first: with one shared folder each version would be found already
    // present, and the cleanup at the end would then delete the only copy.
    if (workspace::same_path(source, destination))
        return {};
    struct stat info {};
    // A document that never had a history is a success with nothing to carry.
    if (lstat(source.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return Error("cannot inspect source version history: " + last_io_error_text());
    }
    if (!S_ISDIR(info.st_mode))
        return Error("source version history is not a safe directory");
    // Every version is read below anyway; reading them in the listing too
    // quarantines a damaged one instead of failing the rename on it.
    auto versions = BRIN_TRY(list_history_versions(root, former, Listing::verified));
    // Returning here avoids creating an empty destination folder.
    if (versions.empty())
        return {};

    if (lstat(destination.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Error("cannot inspect destination version history: " + last_io_error_text());
        if (mkdir(destination.c_str(), 0700) != 0)
            return Error("cannot create destination version history: " + last_io_error_text());
    } else if (!S_ISDIR(info.st_mode)) {
        return Error("destination version history is not a safe directory");
    }
    BRIN_TRY(list_history_versions(root, renamed));  // quarantines broken files there first

    for (const auto& summary : versions) {
        auto path = BRIN_TRY(history_version_path(root, former, summary.id));
        auto version = BRIN_TRY(read_history_version(path));
        if (auto carried = carry_version(destination, version); !carried)
            return carried.error();
    }
    // Pruning comes after all versions are in, so the merged set is judged as a whole, and before
    // the deletion, so a failure still finds the source files there.
    if (auto pruned = prune_document_history(root, renamed); !pruned)
        return pruned.error();
    // Only the versions listed above, and thus carried over, are removed. The results of these
    // removals are ignored: the history is already in its new place, and a leftover file does not
    // undo the rename.
    for (const auto& summary : versions) {
        if (auto path = history_version_path(root, former, summary.id))
            unlink(path->c_str());
    }
    // The index has to go before the folder, because rmdir removes only an empty one.
    unlink(join_path(source, version_index_name).c_str());
    rmdir(source.c_str());  // stays when a quarantine folder or other files remain
    return {};
}

// Takes the document's present path first and the path to return to second; current must be
// canonical, as it is compared with a canonical path below.
Result<void> restore_renamed_document(std::string_view current, std::string_view former)
{
    std::string original(former);
    struct stat info {};
    if (lstat(original.c_str(), &info) != 0) {
        // The usual case: the former name is free, and the move must still not replace a file that
        // appears in between.
        if (errno == ENOENT)
            return workspace::move_without_replace(current, former);
        return Error("cannot inspect original document path: " + last_io_error_text());
    }
    auto canonical = workspace::canonicalize(original);
    if (!canonical)
        return Error("cannot resolve original document path: " + canonical.error().message());
    // An occupied former path is accepted only when it resolves to the document itself. On a file
    // system that ignores case, "Note.md" can still find a file renamed to "note.md"; a different
    // document there is left untouched.
    if (*canonical != current)
        return Error("the original document path was occupied concurrently");
    // A plain rename is used because both paths resolved to one document and only the name has to
    // change.
    if (rename(std::string(current).c_str(), original.c_str()) != 0)
        return Error(last_io_error_text());
    return {};
}

} // namespace brin::history

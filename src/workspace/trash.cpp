/*
 * Moves a file into a trash folder on its own volume and leaves a record of its path and the time.
 * trash_workspace_file checks the root and the document, then move_to_trash compares mount points
 * to choose between the home trash and a folder at the top of the file's volume. The record is
 * created before the move because its name reserves the file's name; a failed move removes it
 * again. User id, time, mount tables and the move calls come in through the settings.
 */
#include "workspace/trash.h"

#include "support/app_paths.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brin::workspace {

using support::Error;
using support::Result;

int rename_no_replace_at(const char* from, int to_dir, const char* to_name)
{
    // With RENAME_NOREPLACE a taken name fails with EEXIST instead of being overwritten.
    return renameat2(AT_FDCWD, from, to_dir, to_name, RENAME_NOREPLACE);
}

int link_at(const char* from, int to_dir, const char* to_name)
{
    // Flags of 0 link a symbolic link itself, not its target.
    return linkat(AT_FDCWD, from, to_dir, to_name, 0);
}

TrashSettings TrashSettings::from_environment()
{
    TrashSettings settings;
    // Without a data home the field is left as it was; move_to_trash refuses an empty one.
    if (auto data_home = support::user_data_home())
        settings.data_home = data_home->native();
    settings.uid = getuid();
    settings.now = std::time(nullptr);
    return settings;
}

namespace {

struct MountTableCloser {
    void operator()(FILE* file) const { endmntent(file); }
};

Result<std::vector<std::string>> read_mount_points(const std::vector<std::string>& tables)
{
    std::unique_ptr<FILE, MountTableCloser> table;
    for (const auto& name : tables) {
        // The tables are tried in order and the first that opens is the only one read.
        table.reset(setmntent(name.c_str(), "r"));
        if (table)
            break;
    }
    if (!table)
        return Error("Neither '/proc/mounts' nor '/etc/mtab' could be opened.");
    std::vector<std::string> points;
    struct mntent entry {};
    char buffer[4096];
    while (getmntent_r(table.get(), &entry, buffer, sizeof buffer))
        points.emplace_back(entry.mnt_dir);
    if (points.empty())
        return Error("A mount points file could be opened, but the call to `getmntent` returned NULL.");
    return points;
}

// Picks the deepest mount point that holds the path. With "/" and "/media/usb" mounted,
// "/media/usb/a.md" matches both at depths 0 and 2, so "/media/usb" wins. Whole components are
// compared, so "/media/usb2" is not taken for it.
std::string top_folder(const std::string& path, const std::vector<std::string>& mounts)
{
    std::string best = "/";
    std::size_t best_depth = 0;
    for (const auto& point : mounts) {
        auto depth = components_of(point).names.size();
        // At equal depth the later entry wins.
        if (depth >= best_depth && path_starts_with(path, point)) {
            best = point;
            best_depth = depth;
        }
    }
    return best;
}

// The nearest existing ancestor of `path`, made canonical.
std::string existing_ancestor(std::string path)
{
    for (;;) {
        if (auto canonical = canonicalize(path))
            return *canonical;
        // The path may not exist yet, so one component is dropped per round until the rest
        // resolves; running out of parents gives the root.
        auto parent = parent_of(path);
        if (!parent || parent->empty())
            return "/";
        path = *parent;
    }
}

bool owned_real_folder(const std::string& path, uid_t uid)
{
    // lstat does not follow links, so a symbolic link to a folder is refused even when the user
    // owns the target.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
}

// The trash folder of a volume other than the home trash's.
Result<std::string> volume_trash(const std::string& top, uid_t uid)
{
    auto shared = join_path(top, ".Trash");
    struct stat info {};
    // The shared folder counts only when it is a real folder with the sticky bit, which keeps
    // users from removing each other's entries. Otherwise, or when the user has no folder in it,
    // the per-user one below is used.
    if (lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        auto mine = join_path(shared, std::to_string(uid));
        if (owned_real_folder(mine, uid))
            return mine;
    }
    auto own = join_path(top, ".Trash-" + std::to_string(uid));
    if (mkdir(own.c_str(), 0700) == 0)
        return own;
    // An existing folder is fine at this point, but it must still pass the ownership test below.
    if (errno != EEXIST)
        return Error("cannot create " + support::path_to_string(own) + ": " + last_io_error_text());
    if (!owned_real_folder(own, uid))
        return Error(support::path_to_string(own) + " is not a folder of this user");
    return own;
}

Result<UniqueFd> open_trash_subfolder(const std::string& trash, const char* name)
{
    auto path = join_path(trash, name);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Error("cannot create " + support::path_to_string(path) + ": " + last_io_error_text());
    // mkdir also reports EEXIST for a file or a link; O_DIRECTORY and O_NOFOLLOW make the open
    // fail on those. Later steps work relative to this descriptor.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return Error("cannot open " + support::path_to_string(path) + ": " + last_io_error_text());
    return fd;
}

// errno values of a hard link that the file system cannot make at all.
bool links_unsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Gives the file `path` the name `name` in the trash folder `files`, never
// replacing an entry there. 0, or the errno of the failure (EEXIST: the
// name is taken).
int place_in_trash(const std::string& path, int files, const std::string& name, const TrashMoveCalls& moves)
{
    if (moves.rename_no_replace(path.c_str(), files, name.c_str()) == 0)
        return 0;
    // EINVAL is what a file system without support for the no-replace flag answers; other errors
    // are final. A hard link is tried next, since it too fails on a taken name.
    if (errno != EINVAL)
        return errno;
    if (moves.link(path.c_str(), files, name.c_str()) == 0) {
        if (unlink(path.c_str()) == 0)
            return 0;
        // Saved first, because the unlinkat that takes the new link back may change errno.
        int failure = errno;
        unlinkat(files, name.c_str(), 0);
        return failure;
    }
    if (!links_unsupported(errno))
        return errno;
    // The plain rename below would replace an entry, so the name is looked up first and only
    // ENOENT lets it go on.
    struct stat taken {};
    if (fstatat(files, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(AT_FDCWD, path.c_str(), files, name.c_str()) == 0 ? 0 : errno;
}

std::string info_record(const std::string& path, std::time_t now)
{
    struct tm local {};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percent_encode_path(path) + "\nDeletionDate=" + date + "\n";
}

} // namespace

Result<std::string> move_to_trash(const std::string& path, const TrashSettings& settings)
{
    if (settings.data_home.empty())
        return Error("Neither the XDG_DATA_HOME nor the HOME environment variable was found");
    auto mounts = BRIN_TRY(read_mount_points(settings.mount_tables));
    auto home_trash = join_path(settings.data_home, "Trash");
    // The trash folder may not exist before its first use, so its volume is found through the
    // nearest ancestor that does.
    auto home_top = top_folder(existing_ancestor(home_trash), mounts);
    auto top = top_folder(path, mounts);

    std::string trash;
    if (top == home_top) {
        std::error_code error;
        std::filesystem::create_directories(home_trash, error);
        if (error)
            return Error("cannot create " + support::path_to_string(home_trash) + ": " + support::os_error_text(error));
        trash = home_trash;
    } else {
        trash = BRIN_TRY(volume_trash(top, settings.uid));
    }
    auto files = BRIN_TRY(open_trash_subfolder(trash, "files"));
    auto info = BRIN_TRY(open_trash_subfolder(trash, "info"));

    auto name = file_name_of(path);
    if (!name)
        return Error("the file has no name");
    auto record = info_record(path, settings.now);
    // Tries names until one is free in both folders: "a.md", then "a.md.2", "a.md.3" and so on.
    for (std::uint64_t counter = 1;; ++counter) {
        auto candidate = counter == 1 ? *name : *name + "." + std::to_string(counter);
        auto record_name = candidate + ".trashinfo";
        // O_EXCL makes creating the record the claim on the name: if the record exists, the next
        // number is tried.
        UniqueFd fd(openat(info.get(), record_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return Error("cannot create the trash info record: " + last_io_error_text());
        }
        if (!write_all(fd.get(), record.data(), record.size())) {
            // The text is taken before unlinkat can overwrite errno.
            auto message = last_io_error_text();
            unlinkat(info.get(), record_name.c_str(), 0);
            return Error("cannot write the trash info record: " + message);
        }
        int failure = place_in_trash(path, files.get(), candidate, settings.moves);
        if (failure == 0)
            return join_path(join_path(trash, "files"), candidate);
        // No record may stay without its file. After EEXIST, a file of that name is there without
        // a record, and the loop goes on to the next number.
        unlinkat(info.get(), record_name.c_str(), 0);
        if (failure != EEXIST)
            return Error("cannot move the file into the trash: " + support::os_error_text(failure));
    }
}

Result<FileOperationResult> trash_workspace_file(std::string_view root, std::string_view relative, bool apply,
    const TrashSettings& settings)
{
    auto canonical_root = BRIN_TRY(validate_workspace_root(root));
    auto source = BRIN_TRY(check_source_document(canonical_root, relative));
    FileOperationResult result;
    result.operation = "trash";
    result.source_path = support::path_to_string(source);
    result.destination_path = "System Trash";
    result.applied = apply;
    // A preview has passed the same checks of root and document as a real run, but touches nothing
    // in the trash.
    if (!apply)
        return result;
    auto moved = move_to_trash(source, settings);
    if (!moved)
        return Error("could not move the document to the system Trash: " + moved.error().message());
    return result;
}

} // namespace brin::workspace

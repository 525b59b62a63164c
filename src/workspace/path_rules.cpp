/*
 * Checks paths in two stages: first on their text alone, then against the file system. The
 * workspace functions build on `validate_relative_path`, which joins a path to the root without
 * touching the disk, and then resolve links and compare the real path with the root. That
 * comparison is by path components, so the root passed in must already be canonical, as
 * `validate_workspace_root` returns it. `guard_document_path` has no root and only fixes the
 * document's own location.
 */
#include "workspace/path_rules.h"

#include "support/documents.h"
#include "support/utf8.h"
#include "workspace/io_error.h"
#include "workspace/path_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

namespace {

bool too_long_or_empty(std::string_view text)
{
    return text.empty() || support::count_chars(text) > max_path_chars;
}

// Takes the error number as an argument, so that `errno` is read at the call, before building the
// string could change it.
Error with_io(std::string_view prefix, int errnum)
{
    return Error(std::string(prefix) + support::os_error_text(errnum));
}

} // namespace

Result<std::string> canonicalize(std::string_view path)
{
    // realpath takes a C string and would stop at a NUL byte, resolving a shorter path than the
    // one given, so the text is checked first.
    if (auto checked = support::check_path_text(path); !checked)
        return checked.error();
    std::string owned(path);
    // With a null buffer realpath allocates the result with malloc, hence the `free` deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(owned.c_str(), nullptr), &std::free);
    if (!resolved)
        return Error(last_io_error_text());
    return std::string(resolved.get());
}

Result<std::string> validate_workspace_root(std::string_view root)
{
    if (too_long_or_empty(root))
        return Error("workspace root is empty or too long");
    auto canonical = canonicalize(root);
    if (!canonical)
        return Error("invalid workspace root: " + canonical.error().message());
    struct stat info {};
    if (stat(canonical->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error("workspace root is not a directory");
    return canonical;
}

Result<std::string> validate_relative_path(std::string_view root, std::string_view relative)
{
    if (too_long_or_empty(relative))
        return Error("workspace path is empty or too long");
    if (auto checked = support::check_path_text(relative); !checked)
        return checked.error();
    std::vector<std::string_view> names;
    if (relative.front() == '/') {
        // An absolute path is reduced to its names below the root: with root "/w", "/w/a/b.md"
        // gives "a" and "b.md", and "/wx/b.md" is refused because whole names are compared.
        auto rest = strip_path_prefix(relative, root);
        if (!rest)
            return Error("workspace path is outside the selected root");
        if (rest->empty())
            return Error("workspace path must be a normal path below the selected root");
        names = std::move(*rest);
    } else {
        names = components_of(relative).names;
    }
    std::string joined(root);
    for (auto name : names) {
        // `components_of` drops inner "." segments, so "a/./b.md" passes as "a/b.md", while
        // "./b.md" keeps its leading "." and is refused. Refusing ".." here means the joined path
        // cannot climb out of the root by its text; links are left to the callers.
        if (name == "." || name == "..")
            return Error("workspace path must be a normal path below the selected root");
        joined = join_path(joined, name);
    }
    return joined;
}

Result<std::string> resolve_destination(std::string_view root, std::string_view relative)
{
    auto joined = BRIN_TRY(validate_relative_path(root, relative));
    if (!is_markdown_document(joined))
        return Error("destination must use a Markdown file extension");
    struct stat info {};
    // lstat does not follow a link, so even a dangling link with this name counts as taken.
    if (lstat(joined.c_str(), &info) == 0)
        return Error("destination already exists");
    // Only ENOENT means the name is free. A path that runs through a plain file, for example,
    // fails with ENOTDIR and is reported here.
    if (errno != ENOENT)
        return with_io("cannot inspect destination: ", errno);
    auto ancestor = parent_of(joined);
    if (!ancestor)
        return Error("destination has no parent directory");
    // Climbs to the nearest ancestor that exists, since the folders between may still have to be
    // created. For "/w/a/b/c.md" with only /w present it tries /w/a/b, /w/a and then /w. The climb
    // ends at the latest when `parent_of` has no name left to remove.
    while (stat(ancestor->c_str(), &info) != 0) {
        ancestor = parent_of(*ancestor);
        if (!ancestor)
            return Error("destination has no accessible parent");
    }
    // The loop's stat followed links, so `info` describes the target; a second look with lstat
    // shows whether the ancestor is itself a link.
    if (lstat(ancestor->c_str(), &info) != 0)
        return with_io("cannot inspect destination parent: ", errno);
    if (S_ISLNK(info.st_mode))
        return Error("destination parent cannot pass through a symbolic link");
    // The lstat above sees only the last name of the ancestor. A link higher up shows in the real
    // path, which must still lie under the root.
    auto canonical = canonicalize(*ancestor);
    if (!canonical)
        return Error("cannot resolve destination parent: " + canonical.error().message());
    if (!path_starts_with(*canonical, root))
        return Error("destination resolves outside the selected root");
    return joined;
}

Result<void> ensure_destination_folder(std::string_view root, std::string_view destination)
{
    auto parent = parent_of(destination);
    if (!parent)
        return Error("destination has no parent directory");
    std::error_code error;
    std::filesystem::create_directories(*parent, error);
    if (error)
        return Error("cannot create destination folder: " + support::os_error_text(error));
    // realpath needs an existing path, so the folder can be resolved only after it has been
    // created.
    auto canonical = canonicalize(*parent);
    if (!canonical)
        return Error("cannot resolve destination folder: " + canonical.error().message());
    if (!path_starts_with(*canonical, root))
        return Error("destination folder resolves outside the selected root");
    // The destination is looked up again because it may have been taken since
    // `resolve_destination` ran.
    struct stat info {};
    std::string owned(destination);
    if (lstat(owned.c_str(), &info) == 0)
        return Error("destination already exists");
    if (errno != ENOENT)
        return with_io("cannot inspect destination: ", errno);
    return {};
}

Result<std::string> check_source_document(std::string_view root, std::string_view relative)
{
    auto joined = BRIN_TRY(validate_relative_path(root, relative));
    struct stat info {};
    if (lstat(joined.c_str(), &info) != 0)
        return with_io("workspace file is unavailable: ", errno);
    // Links get their own message before the regular-file test, which lstat would make them fail
    // anyway.
    if (S_ISLNK(info.st_mode))
        return Error("symbolic links cannot be changed by workspace file operations");
    if (!S_ISREG(info.st_mode) || !is_markdown_document(joined))
        return Error("workspace file must be an existing Markdown document");
    if (static_cast<std::uint64_t>(info.st_size) > mutation_limit)
        return Error("workspace file exceeds the " + std::to_string(mutation_limit) + "-byte mutation limit");
    // The last name is no link by now, but a folder on the way may be one, so the whole path is
    // resolved and compared with the root. Callers get this resolved path, not the joined one.
    auto canonical = canonicalize(joined);
    if (!canonical)
        return Error("cannot resolve workspace file: " + canonical.error().message());
    if (!path_starts_with(*canonical, root))
        return Error("workspace file resolves outside the selected root");
    return canonical;
}

Result<std::string> guard_document_path(std::string_view path)
{
    if (too_long_or_empty(path))
        return Error("document path is empty or too long");
    if (auto checked = support::check_path_text(path); !checked)
        return checked.error();
    std::string owned(path);
    struct stat info {};
    // Three outcomes: an existing regular file is resolved as it stands, another kind of entry is
    // refused, and a missing file goes on to the code below.
    if (lstat(owned.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode))
            return canonicalize(owned);
        if (S_ISLNK(info.st_mode))
            return Error("symbolic-link documents cannot be overwritten");
        return Error("document path is not a regular file");
    }
    if (errno != ENOENT)
        return Error(last_io_error_text());
    // A bare name such as "a.md" has the parent "", which is refused here; "./a.md" has the parent
    // "." and is accepted.
    auto parent = parent_of(path);
    if (!parent || parent->empty())
        return Error("document has no parent folder");
    // realpath fails on a missing file, so its folder is resolved instead and the file name
    // appended unchanged.
    auto folder = canonicalize(*parent);
    if (!folder)
        return Error("document folder is unavailable: " + folder.error().message());
    auto name = file_name_of(path);
    if (!name)
        return Error("document has no filename");
    return join_path(*folder, *name);
}

} // namespace brin::workspace

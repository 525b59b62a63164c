/*
 * Decides which paths a call may touch, and records what the user's choices add to that at run
 * time. A path is first normalised and checked against the disk, then tried against the call's
 * patterns, the granted files and folders, and last the folders of granted documents. Grants pass
 * through FsScope::grant, which updates the sets used for judging and, for remembered ones, the
 * list written to the grants file; keep_grants_in loads that list back. One non-recursive mutex
 * guards the sets, the kept list and the picture folders, so methods that take it must not be
 * called while it is held.
 */
#include "shell/path_scope.h"

#include "support/documents.h"
#include "support/utf8.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace brin::shell {

namespace fs = std::filesystem;

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b". The parts are views into `path`, whose
// text must outlive them.
std::vector<std::string_view> split(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool match_parts(const std::vector<std::string_view>& pattern, std::size_t p,
    const std::vector<std::string_view>& path, std::size_t t)
{
    if (p == pattern.size())
        return t == path.size();
    if (pattern[p] == "**") {
        for (std::size_t skip = t; skip <= path.size(); ++skip) {
            if (match_parts(pattern, p + 1, path, skip))
                return true;
        }
        return false;
    }
    return t < path.size() && matches_glob(pattern[p], path[t]) && match_parts(pattern, p + 1, path, t + 1);
}

// Whether the system resolves `path` to the file that its lexical form
// names; false too when the path cannot be looked at.
bool resolves_as_written(std::string_view path)
{
    // Both sides resolve the links of their existing part; they differ
    // exactly when a ".." of `path` stepped back from a link's target.
    // A trailing "/" names the same folder, so it is left out of both.
    auto resolve = [](const fs::path& given, std::error_code& error) {
        // The weak form accepts a path whose last parts do not exist yet, so a file about to be
        // created can be judged too.
        auto resolved = fs::weakly_canonical(given, error);
        return resolved.has_filename() ? resolved : resolved.parent_path();
    };
    std::error_code path_error;
    std::error_code lexical_error;
    auto resolved = resolve(fs::path(path), path_error);
    auto named = resolve(fs::path(path).lexically_normal(), lexical_error);
    return !path_error && !lexical_error && resolved == named;
}

// Whether `path` is `folder` or lies below it; both normalised.
bool holds(std::string_view folder, std::string_view path)
{
    // The character after the folder's name must be a slash; otherwise "/a/b" would seem to hold
    // "/a/bc".
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

} // namespace

// The tests run on the canonical path, so a link leading to the root folder is refused as Root and
// the owner is that of the link's target. On success the path is returned as given, and
// PathMatcher works out both of its forms again.
HomeFolder check_home_folder(const fs::path& given, unsigned uid)
{
    auto normalised = PathMatcher::normalise(given.string());
    std::error_code error;
    auto real = normalised ? fs::canonical(*normalised, error) : fs::path();
    if (normalised && !error && real == real.root_path())
        return { {}, HomeRefusal::Root };
    struct stat info {};
    if (!normalised || error || ::stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return { {}, HomeRefusal::Missing };
    if (info.st_uid != uid)
        return { {}, HomeRefusal::NotOwned };
    return { given, std::nullopt };
}

std::string_view home_refusal_name(HomeRefusal refusal)
{
    switch (refusal) {
    case HomeRefusal::Root:
        return "root";
    case HomeRefusal::Missing:
        return "missing";
    case HomeRefusal::NotOwned:
        return "not-owned";
    }
    return "missing";
}

// Keeps the home folder as written and, when it differs, with its links resolved, so "$HOME"
// matches paths spelled either way. An empty path, as a refused home gives, fails both steps and
// leaves the list empty.
PathMatcher::PathMatcher(const fs::path& home)
{
    if (auto lexical = normalise(home.string()))
        m_homes.push_back(std::move(*lexical));
    std::error_code error;
    auto canonical = fs::canonical(home, error);
    if (!error && (m_homes.empty() || canonical.string() != m_homes.front()))
        m_homes.push_back(canonical.string());
}

support::Result<std::string> PathMatcher::normalise(std::string_view path)
{
    if (auto checked = support::check_path_text(path); !checked)
        return checked.error();
    fs::path given(path);
    if (!given.is_absolute())
        return support::Error("not an absolute path: " + std::string(path));
    auto text = given.lexically_normal().string();
    // lexically_normal keeps a trailing slash, and "/a/b/" must compare equal to "/a/b" in the
    // grant sets. The root stays "/".
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool PathMatcher::matches(std::string_view pattern, std::string_view normalised_path) const
{
    auto path = split(normalised_path);
    if (!pattern.starts_with("$HOME"))
        return match_parts(split(pattern), 0, path, 0);
    // A home folder that is not known matches nothing.
    for (const auto& home : m_homes) {
        // The joined string is a temporary that lives until this whole expression ends, which is
        // long enough for the views split makes into it. Keeping the parts in a variable would
        // leave them dangling.
        if (match_parts(split(home + std::string(pattern.substr(5))), 0, path, 0))
            return true;
    }
    return false;
}

std::optional<std::string> PathMatcher::checked(std::string_view path)
{
    auto normalised = normalise(path);
    // The path as given is tested here, since the normalised one has already lost the ".." that
    // could step out of a link.
    if (!normalised || !resolves_as_written(path))
        return std::nullopt;
    return std::move(*normalised);
}

bool PathMatcher::admits_checked(const CallScopes& scopes, std::string_view checked_path) const
{
    return scopes.admits(checked_path, [this](std::string_view pattern, std::string_view subject) { return matches(pattern, subject); });
}

bool PathMatcher::admits(const CallScopes& scopes, std::string_view path) const
{
    auto normalised = checked(path);
    return normalised && admits_checked(scopes, *normalised);
}

bool FsScope::admits(const CallScopes& scopes, std::string_view path) const
{
    auto normalised = PathMatcher::checked(path);
    if (!normalised)
        return false;
    if (m_matcher.admits_checked(scopes, *normalised))
        return true;
    {
        // The lock ends with this block because in_document_folder takes the same mutex itself.
        std::lock_guard lock(m_mutex);
        if (m_files.contains(*normalised) || in_granted_folder(*normalised))
            return true;
    }
    return in_document_folder(*normalised);
}

bool FsScope::in_document_folder(std::string_view normalised) const
{
    std::vector<std::string> folders;
    {
        // The matching folders are copied out, so a grant made meanwhile cannot disturb the check
        // that follows.
        std::lock_guard lock(m_mutex);
        for (const auto& folder : m_document_folders)
            if (holds(folder, normalised))
                folders.push_back(folder);
    }
    if (folders.empty())
        return false;
    // The disk is looked at without the lock held.
    std::error_code error;
    // Lying in the folder by name is not enough: with "/d" granted and "/d/out" a link to "/etc",
    // "/d/out/x" resolves to "/etc/x" and is refused.
    auto real = fs::weakly_canonical(fs::path(normalised), error).string();
    return !error && std::ranges::any_of(folders, [&](const std::string& folder) { return holds(folder, real); });
}

bool FsScope::in_granted_folder(std::string_view normalised) const
{
    // Any folder that the path itself or one of its ancestors names.
    std::string_view candidate = normalised;
    // For "/a/b/c" the lookups are "/a/b/c", "/a/b" and "/a"; the slash at position 0 then gives
    // an empty candidate, which ends the loop.
    while (!candidate.empty()) {
        if (m_folders.contains(candidate))
            return true;
        auto slash = candidate.rfind('/');
        candidate = candidate.substr(0, slash == std::string_view::npos || slash == 0 ? 0 : slash);
    }
    return false;
}

// Call this before grants that should be remembered: without a grants file grant() keeps nothing,
// and the kept list is replaced here. Grants already in the sets stay valid for this run.
void FsScope::keep_grants_in(fs::path file)
{
    auto earlier = read_granted_paths(file);
    auto normalised_all = [](const std::vector<std::string>& paths) {
        std::vector<std::string> normalised;
        for (const auto& path : paths) {
            // Paths that cannot be normalised are dropped and repeats skipped, while the order
            // stays oldest first, as grant() relies on when it trims the list.
            if (auto one = PathMatcher::normalise(path); one && std::find(normalised.begin(), normalised.end(), *one) == normalised.end())
                normalised.push_back(std::move(*one));
        }
        return normalised;
    };
    std::lock_guard lock(m_mutex);
    m_grants_file = std::move(file);
    m_kept = { normalised_all(earlier.folders), normalised_all(earlier.files), normalised_all(earlier.document_folders) };
    m_folders.insert(m_kept.folders.begin(), m_kept.folders.end());
    m_files.insert(m_kept.files.begin(), m_kept.files.end());
    m_document_folders.insert(m_kept.document_folders.begin(), m_kept.document_folders.end());
}

support::Result<void> FsScope::allow_file(std::string_view path, GrantLife life)
{
    return allow(path, Grant::File, life);
}

support::Result<void> FsScope::allow_folder(std::string_view path)
{
    return allow(path, Grant::Folder, GrantLife::Remembered);
}

support::Result<void> FsScope::allow_document(std::string_view path, GrantLife life)
{
    // The file is granted first, in its own locked step, so it stays allowed whatever happens to
    // the folder below.
    if (auto allowed = allow(path, Grant::File, life); !allowed)
        return allowed;
    std::error_code error;
    // Stored with links resolved, because in_document_folder compares it with the resolved path of
    // the file asked for.
    auto folder = fs::canonical(fs::path(path).parent_path(), error);
    // A folder that cannot be resolved leaves the document allowed by itself.
    if (error || folder == folder.root_path())
        return {};
    std::lock_guard lock(m_mutex);
    grant(folder.string(), Grant::DocumentFolder, life);
    return {};
}

support::Result<void> FsScope::allow(std::string_view path, Grant kind, GrantLife life)
{
    auto normalised = PathMatcher::normalise(path);
    if (!normalised)
        return normalised.error();
    std::lock_guard lock(m_mutex);
    grant(std::move(*normalised), kind, life);
    return {};
}

void FsScope::follow_move(std::string_view from, std::string_view to)
{
    auto source = PathMatcher::normalise(from);
    auto destination = PathMatcher::normalise(to);
    if (!source || !destination)
        return;
    // The old grant is removed and the new one added under one lock, so no other thread sees the
    // file without either.
    std::lock_guard lock(m_mutex);
    // A file that left a granted folder is remembered as the folder is; a
    // file granted by itself lasts as long as its grant did.
    auto life = GrantLife::Remembered;
    // Being in the kept list tells a remembered grant from one for this run. The old path leaves
    // that list here, and grant() then writes the file with the new path in its place.
    if (m_files.erase(*source) > 0)
        life = std::erase(m_kept.files, *source) > 0 ? GrantLife::Remembered : GrantLife::ThisRun;
    else if (!in_granted_folder(*source) || in_granted_folder(*destination))
        return;
    grant(std::move(*destination), Grant::File, life);
}

void FsScope::follow_creation(std::string_view path)
{
    auto made = PathMatcher::normalise(path);
    if (!made)
        return;
    auto slash = made->rfind('/');
    // For a file directly in the root the folder is "/", not an empty text. This is a view into
    // `made`, so `made` may be moved only after the last comparison with it.
    std::string_view folder = std::string_view(*made).substr(0, slash == 0 ? 1 : slash);
    std::lock_guard lock(m_mutex);
    if (in_granted_folder(*made))
        return;
    auto beside = [&](const std::string& file) {
        auto end = file.rfind('/');
        return std::string_view(file).substr(0, end == 0 ? 1 : end) == folder;
    };
    // Kept files are also in m_files, so they must be tried first; in the other order a file
    // beside a remembered one would last for this run only.
    if (std::ranges::any_of(m_kept.files, beside))
        grant(std::move(*made), Grant::File, GrantLife::Remembered);
    else if (std::ranges::any_of(m_files, beside))
        grant(std::move(*made), Grant::File, GrantLife::ThisRun);
}

// The set decides what is admitted now, the kept list what the next run gets. A grant for this run
// leaves an earlier remembered one in place.
void FsScope::grant(std::string normalised, Grant kind, GrantLife life)
{
    auto& kept = kind == Grant::File ? m_kept.files : kind == Grant::Folder ? m_kept.folders : m_kept.document_folders;
    auto& granted = kind == Grant::File ? m_files : kind == Grant::Folder ? m_folders : m_document_folders;
    granted.insert(normalised);
    if (m_grants_file.empty() || life == GrantLife::ThisRun)
        return;
    // Granted again: it moves to the newest end of the kept list.
    std::erase(kept, normalised);
    // A path that is not valid UTF-8 is granted but left out of the file.
    if (support::is_valid_utf8(normalised)) {
        kept.push_back(std::move(normalised));
        // The oldest entry goes from the kept list only; its grant in the set lasts until the
        // program ends.
        if (kept.size() > kGrantedPathsKept)
            kept.erase(kept.begin());
    }
    // The grant holds for this run whether or not it could be kept.
    if (auto written = write_granted_paths(m_grants_file, m_kept); !written)
        std::fprintf(stderr, "Cannot keep the granted paths: %s\n", written.error().message().c_str());
}

void FsScope::set_picture_folders(const std::vector<std::string>& folders)
{
    {
        std::lock_guard lock(m_mutex);
        m_picture_folders = folders;
    }
    // picture_bounds locks the mutex again, so the block above must have released it.
    m_picture_names.keep(picture_bounds().folders);
    m_picture_names.wait_ready(std::chrono::milliseconds(300));
}

// The lists are copied under the lock and resolved on disk after it. The result points at
// m_picture_names, so it must not outlive this scope.
PictureBounds FsScope::picture_bounds(std::optional<std::string_view> extra_folder) const
{
    std::vector<std::string> folders;
    std::vector<std::string> files;
    {
        std::lock_guard lock(m_mutex);
        folders = m_picture_folders;
        files.assign(m_files.begin(), m_files.end());
    }
    if (extra_folder)
        folders.emplace_back(*extra_folder);
    PictureBounds bounds;
    bounds.names = &m_picture_names;
    if (extra_folder)
        bounds.asking_folder = std::filesystem::path(*extra_folder);
    // The root folder would admit every file; it is never a picture folder.
    auto add = [](std::vector<std::filesystem::path>& list, const std::string& path) {
        std::error_code error;
        if (!PathMatcher::checked(path))
            return;
        // canonical fails for a name that does not exist, which drops it from the list.
        auto real = std::filesystem::canonical(path, error);
        if (!error && real != real.root_path())
            list.push_back(std::move(real));
    };
    for (const auto& folder : folders)
        add(bounds.folders, folder);
    for (const auto& file : files)
        add(bounds.files, file);
    return bounds;
}

void allow_chosen_paths(FsScope& scope, const support::Json& answer, ChosenPaths kind)
{
    auto allow = [&](const support::Json& path) {
        if (!path.is_string())
            return;
        // A file picked as a document but not of a supported kind reaches the last branch: it is
        // allowed without its folder, yet still remembered, since only Files asks for this run.
        auto text = path.get<std::string>();
        // A path that cannot be normalised is simply not admitted.
        if (kind == ChosenPaths::Folders)
            static_cast<void>(scope.allow_folder(text));
        else if (kind == ChosenPaths::Documents && support::is_supported_document(text))
            static_cast<void>(scope.allow_document(text, GrantLife::Remembered));
        else
            static_cast<void>(scope.allow_file(text, kind == ChosenPaths::Files ? GrantLife::ThisRun : GrantLife::Remembered));
    };
    if (answer.is_array()) {
        for (const auto& path : answer)
            allow(path);
    } else {
        // A single path comes here, and so does null from a cancelled dialog, which the string
        // test ignores.
        allow(answer);
    }
}

} // namespace brin::shell

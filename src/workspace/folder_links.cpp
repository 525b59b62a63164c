/*
 * Sorts the entries of a directory walk and decides which links to folders it enters. `enter`
 * compares a link's real path with those walked so far and records it when accepted, so the first
 * link to reach a folder wins.
 */
#include "workspace/folder_links.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace brin::workspace {

namespace {

std::string real_path(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string real(resolved);
    std::free(resolved);
    return real;
}

// True when `path` is `folder` or lies below it.
bool within(const std::string& path, const std::string& folder)
{
    if (!path.starts_with(folder))
        return false;
    // "/a/bc" starts with "/a/b" but is not below it: the next character is 'c', not '/'. The
    // folder "/" already ends in its slash.
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

} // namespace

FolderLinks::FolderLinks(const std::string& root)
{
    // If the root cannot be resolved the list stays empty, and `enter` then refuses every link.
    if (auto real = real_path(root); !real.empty())
        m_walked.push_back(std::move(real));
}

bool FolderLinks::enter(const std::string& link)
{
    auto target = real_path(link);
    if (target.empty() || m_walked.empty())
        return false;
    // Both directions count: with /w/a walked, /w/a/b was already listed, and /w would list /w/a
    // again.
    bool repeats = std::any_of(m_walked.begin(), m_walked.end(),
        [&](const std::string& walked) { return within(target, walked) || within(walked, target); });
    if (repeats)
        return false;
    m_walked.push_back(std::move(target));
    return true;
}

EntryKind entry_kind(const std::string& path, unsigned char dirent_type)
{
    if (dirent_type == DT_DIR)
        return EntryKind::Folder;
    struct stat info {};
    if (dirent_type == DT_UNKNOWN) {
        if (lstat(path.c_str(), &info) != 0)
            return EntryKind::Other;
        if (S_ISDIR(info.st_mode))
            return EntryKind::Folder;
        if (!S_ISLNK(info.st_mode))
            return EntryKind::Other;
    } else if (dirent_type != DT_LNK) {
        return EntryKind::Other;
    }
    // stat follows the link, so a dangling link or a link to a file ends up as Other.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EntryKind::FolderLink : EntryKind::Other;
}

} // namespace brin::workspace

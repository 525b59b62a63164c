#pragma once
// Which links to folders a walk of an open folder goes into. A link that
// leads back into the open folder, or to the open folder's own parents,
// would list the same notes again (a link to "." repeats the whole folder
// below itself); it is not entered. A link that leads outside is entered
// once, and links met there follow the same rule. One guard per walk.

#include <string>
#include <vector>

namespace brin::workspace {

class FolderLinks {
public:
    /// A guard for a walk of `root` (any path naming it).
    explicit FolderLinks(const std::string& root);

    /// True when the walk goes into the link to a folder at `link`; the
    /// folder it leads to then counts as walked.
    bool enter(const std::string& link);

private:
    std::vector<std::string> m_walked;  // real paths: the root, then each entered link's folder
};

/// How an entry met in a walk is to be taken, read from its directory
/// entry type (and a stat only when that does not say).
enum class EntryKind {
    Folder,
    FolderLink,
    Other,
};

EntryKind entry_kind(const std::string& path, unsigned char dirent_type);

} // namespace brin::workspace

#pragma once
// Path scopes of the shell's services. Patterns name "$HOME" for the user's
// home folder, "*" for any run of characters inside one name and "**" for
// any number of folder levels; "*" also matches names beginning with ".".
// A path is judged by its lexical form ("..", "." and repeated "/" are
// resolved without touching the disk), so "$HOME/../etc/passwd" is outside
// the home folder, while a symbolic link inside the home folder stays usable.
// The system must resolve the path to the same file as its lexical form: a
// ".." after a symbolic link ("$HOME/link/../x") steps back from the link's
// target, not from the link, and is refused when the two part ways. A path
// holding a NUL byte is refused before anything else.

#include "shell/granted_paths.h"
#include "shell/permissions.h"
#include "shell/picture_file.h"
#include "support/json.h"
#include "support/result.h"
#include "support/task_runtime.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brin::shell {

/// Why a home folder is not taken as the scope's "$HOME".
enum class HomeRefusal { Root, Missing, NotOwned };

struct HomeFolder {
    /// Empty when refused: "$HOME" then matches nothing, and only what the
    /// user picks in dialogs is in the scope.
    std::filesystem::path path;
    std::optional<HomeRefusal> refusal;
};

/// `given` as the home folder when it is an existing folder owned by `uid`
/// and not the root folder (which would admit every file).
HomeFolder check_home_folder(const std::filesystem::path& given, unsigned uid);

/// "root", "missing" or "not-owned", as the page receives it.
std::string_view home_refusal_name(HomeRefusal refusal);

class PathMatcher {
public:
    /// `home` as the environment names it; its canonical form counts too.
    explicit PathMatcher(const std::filesystem::path& home);

    /// The lexical absolute form of `path`; an error when it is relative or
    /// holds a NUL byte.
    static support::Result<std::string> normalise(std::string_view path);

    /// Whether the pattern admits the (normalised) path.
    bool matches(std::string_view pattern, std::string_view normalised_path) const;

    /// The normalised path when it is absolute, holds no NUL byte and
    /// resolves as written; none otherwise.
    static std::optional<std::string> checked(std::string_view path);

    /// Whether the path is absolute, resolves as written and is matched by
    /// one of the scopes.
    bool admits(const CallScopes& scopes, std::string_view path) const;

    /// `admits` for a path that already passed `checked`.
    bool admits_checked(const CallScopes& scopes, std::string_view checked_path) const;

private:
    std::vector<std::string> m_homes;
};

/// How long a grant lasts: for this run only (a document launched or
/// dropped), or remembered in the grants file for the runs after it too
/// (what the user picked in a dialog).
enum class GrantLife { ThisRun, Remembered };

/// The file-system service's scope: the call's scopes plus what was allowed
/// at run time: single files (documents opened from outside or picked in a
/// dialog, files dropped), folders picked in a dialog and the folders of
/// those documents, each with everything below. With a grants file, the
/// grants remembered are kept there and allowed again in the next run.
class FsScope {
public:
    explicit FsScope(const std::filesystem::path& home) : m_matcher(home) {}
    explicit FsScope(const HomeFolder& home) : m_matcher(home.path), m_home_refusal(home.refusal) {}

    /// Why the environment's home folder is not in the scope, if it is not.
    std::optional<HomeRefusal> home_refusal() const { return m_home_refusal; }

    bool admits(const CallScopes& scopes, std::string_view path) const;

    /// Allows what an earlier run kept in `file`, and keeps there from now
    /// on what is allowed to be remembered. A file that cannot be read keeps
    /// nothing from before; one that cannot be written leaves the grants to
    /// this run.
    void keep_grants_in(std::filesystem::path file);

    /// Allows one file, by its absolute path.
    support::Result<void> allow_file(std::string_view path, GrantLife life);

    /// Allows a folder and everything below it, remembered: only the folder
    /// dialog grants one.
    support::Result<void> allow_folder(std::string_view path);

    /// Allows a document opened from outside or picked in a dialog, by its
    /// absolute path, and the folder holding it with everything below, which
    /// the sidebar lists beside it. Inside that folder a path must stay there
    /// on disk too: one through a symbolic link leading out is refused. The
    /// root folder is never allowed this way: the file alone is.
    support::Result<void> allow_document(std::string_view path, GrantLife life);

    /// A file the program itself moved from `from` to `to` stays reachable
    /// under the grant it was reached by, for as long as that grant lasts:
    /// a file allowed by itself is allowed at its new place instead of its
    /// old, and one below an allowed folder that left every allowed folder
    /// is allowed by itself. Nothing else is allowed: a file that no grant
    /// reached gains none.
    void follow_move(std::string_view from, std::string_view to);

    /// A new file the program itself made beside a file allowed by itself
    /// (a document opened from outside, a file picked) is allowed by
    /// itself, so a note made in that document's folder opens; it is
    /// remembered when a file beside it is. Nothing else is allowed.
    void follow_creation(std::string_view path);

    /// The folders the page has open (the document's folder and the open
    /// roots), replacing the ones set before; pictures are shown from them.
    /// Their maps of picture names are built in the background; this waits
    /// a moment for them, so a small folder's map is there for the first
    /// picture.
    void set_picture_folders(const std::vector<std::string>& folders);

    /// Where pictures may be read from: the page's picture folders, the
    /// extra folder given (a document's own, which then asks for pictures
    /// by name), and the files the user picked, all in canonical form;
    /// names that do not exist are left out.
    PictureBounds picture_bounds(std::optional<std::string_view> extra_folder = std::nullopt) const;

private:
    enum class Grant { File, Folder, DocumentFolder };

    support::Result<void> allow(std::string_view path, Grant kind, GrantLife life);
    /// With the lock held: allows the normalised path, and keeps it when it
    /// is to be remembered.
    void grant(std::string normalised, Grant kind, GrantLife life);
    /// With the lock held: whether an allowed folder holds the normalised path.
    bool in_granted_folder(std::string_view normalised) const;
    /// Whether a document's folder holds the normalised path, both as
    /// written and as the system resolves it.
    bool in_document_folder(std::string_view normalised) const;

    PathMatcher m_matcher;
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_files;
    std::set<std::string, std::less<>> m_folders;
    /// Canonical when granted; never the root folder.
    std::set<std::string, std::less<>> m_document_folders;
    std::filesystem::path m_grants_file;
    GrantedPaths m_kept;
    std::vector<std::string> m_picture_folders;
    // A big folder's walk can take seconds: it runs in the long lane, so saves find a thread.
    mutable PictureNames m_picture_names { [](std::function<void()> walk) {
        support::TaskRuntime::instance().post_blocking(std::move(walk), support::Lane::Long);
    } };
    std::optional<HomeRefusal> m_home_refusal;
};

/// How the paths the user chose join the scope: files by themselves for
/// this run (files dropped on the window), documents with their folders
/// (files picked in an open or save dialog, as `allow_document`; any other
/// file picked there, an export or a reference file, comes by itself),
/// folders with everything below them (folders picked in a folder dialog).
/// What was picked in a dialog is remembered.
enum class ChosenPaths { Files, Documents, Folders };

/// What the user chose (a path, a list of paths or null) joins the scope as
/// `kind` says.
void allow_chosen_paths(FsScope& scope, const support::Json& answer, ChosenPaths kind);

} // namespace brin::shell

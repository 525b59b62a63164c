#include "history/git/git_runner.h"

#include "support/unicode.h"
#include "support/utf8.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"

namespace brin::history {

namespace fs = std::filesystem;
using support::Error;
using support::Result;

GitRun run_git(const fs::path& folder, const std::vector<std::string>& args)
{
    std::vector<std::string> full {
        "--no-pager",
        "--no-optional-locks",
        // A document path reaches git as a pathspec; without this, names
        // holding "*", "?", "[" or a leading ":" would match other files.
        "--literal-pathspecs",
        "-c", "core.fsmonitor=false",
        "-c", "maintenance.auto=false",
        "-c", "gc.auto=0",
        "-C", folder.native(),
    };
    full.insert(full.end(), args.begin(), args.end());
    return support::run_process({
        .program = "git",
        .args = std::move(full),
        .env = { { "GIT_OPTIONAL_LOCKS", "0" }, { "GIT_TERMINAL_PROMPT", "0" } },
        .stdin_from = support::Stdio::null(),
        .stdout_to = support::Stdio::capture(),
        .stderr_to = support::Stdio::null(),
    });
}

std::optional<std::string> trimmed_git_output(const support::ProcessOutput& output)
{
    if (!output.status.success())
        return std::nullopt;
    return std::string(support::trim_white_space(support::make_valid_utf8(output.out)));
}

Result<GitDocument> git_document_folder(std::string_view path)
{
    fs::path canonical = BRIN_TRY(workspace::guard_document_path(path));
    if (!canonical.has_parent_path() || canonical.parent_path() == canonical)
        return Error("document has no parent folder");
    return GitDocument { canonical.parent_path(), canonical };
}

Result<GitRepository> git_repository_root(const fs::path& folder)
{
    auto run = run_git(folder, { "rev-parse", "--show-toplevel" });
    if (!run) {
        if (run.error().kind == support::ProcessError::Kind::NotFound)
            return GitRepository { GitRepository::Kind::GitMissing, {} };
        return Error(run.error().message);
    }
    // Only the line end goes: a top-level folder may end in a space, and
    // trimming it would name a different folder.
    std::string_view top = run->out;
    if (top.ends_with('\n'))
        top.remove_suffix(1);
    if (!run->status.success() || top.empty())
        return GitRepository { GitRepository::Kind::NoWorkTree, {} };
    auto root = BRIN_TRY(workspace::canonicalize(top));
    return GitRepository { GitRepository::Kind::Found, root };
}

Result<std::string> path_below_root(const fs::path& document, const fs::path& root)
{
    auto rest = workspace::strip_path_prefix(document.native(), root.native());
    if (!rest || rest->empty())
        return Error("document is outside the detected Git repository");
    // The bytes go to git as they are, so a name that is not valid UTF-8
    // still names its own file.
    std::string relative;
    for (auto name : *rest) {
        if (!relative.empty())
            relative += '/';
        relative += name;
    }
    return relative;
}

} // namespace brin::history

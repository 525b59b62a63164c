/*
 * Answers what git knows about one document by running several short git commands in turn and
 * merging their results into one JSON object. The document's folder leads to the work tree root,
 * and the later commands run from that root with the document's path relative to it. Missing git
 * or a missing work tree ends the lookup early with a complete reply, while a git that cannot be
 * run later on, or a failing status call, is an error.
 */
#include "history/git/file_awareness.h"

#include "history/git/git_runner.h"
#include "history/git/porcelain_status.h"
#include "support/documents.h"

namespace brin::history {

using support::Error;
using support::Json;

namespace {

// Carries the same boolean keys as the full reply, all false but gitAvailable, so a reader can
// test them without checking for a repository first. The root, branch and status code are left
// out.
Json no_repository(bool git_available, std::string_view reason)
{
    return Json {
        { "gitAvailable", git_available },
        { "repository", false },
        { "reason", reason },
        { "detached", false },
        { "tracked", false },
        { "staged", false },
        { "modified", false },
        { "untracked", false },
        { "conflicted", false },
    };
}

// The name is a branch name, or the short commit hash when detached; it is empty when git could
// not give the hash.
struct Branch {
    std::optional<std::string> name;
    bool detached = false;
};

support::Result<Branch> current_branch(const std::filesystem::path& root)
{
    // With --quiet, a detached HEAD is a silent non-zero exit, which leads to the commit lookup
    // below. A branch without commits still succeeds here, since only the name is read.
    auto symbolic = run_git(root, { "symbolic-ref", "--quiet", "--short", "HEAD" });
    if (!symbolic)
        return Error(symbolic.error().message);
    if (symbolic->status.success())
        return Branch { trimmed_git_output(*symbolic), false };
    auto commit = run_git(root, { "rev-parse", "--short", "HEAD" });
    if (!commit)
        return Error(commit.error().message);
    return Branch { trimmed_git_output(*commit), true };
}

} // namespace

support::CommandReply git_file_awareness(std::string_view path)
{
    auto document = BRIN_TRY(git_document_folder(path));
    auto repository = BRIN_TRY(git_repository_root(document.folder));
    if (repository.kind == GitRepository::Kind::GitMissing)
        return no_repository(false, "Git is not installed");
    if (repository.kind == GitRepository::Kind::NoWorkTree)
        return no_repository(true, "document is not inside a Git repository");
    const auto& root = repository.root;
    auto relative = BRIN_TRY(path_below_root(document.canonical, root));

    auto branch = BRIN_TRY(current_branch(root));

    // The untracked option overrides a configured "no", under which a new file would print no line
    // and look clean or ignored. Status can compare contents, hence GitReads::Content, which
    // switches the configured filters off.
    auto status = run_git(root, { "status", "--porcelain=v1", "--untracked-files=all", "--", relative }, GitReads::Content);
    if (!status)
        return Error(status.error().message);
    if (!status->status.success())
        return Error("Git could not inspect the document status");
    auto code = porcelain_status_code(status->out);
    auto flags = classify_porcelain_status(code);

    bool tracked = false;
    if (code) {
        // A file just added to the index has the code "A " and counts as tracked before its first
        // commit.
        tracked = *code != "??";
    } else {
        // A clean or ignored file prints no status line; ask the index.
        auto listed = run_git(root, { "ls-files", "--error-unmatch", "--", relative });
        // The exit status is the answer: zero for a clean file in the index, non-zero for an
        // ignored one. A git that fails to start also gives false here, not an error.
        tracked = listed && listed->status.success();
    }

    Json result {
        { "gitAvailable", true },
        { "repository", true },
        { "repositoryRoot", support::path_to_string(root) },
    };
    if (branch.name)
        result["branch"] = *branch.name;
    result["detached"] = branch.detached;
    result["tracked"] = tracked;
    result["staged"] = flags.staged;
    result["modified"] = flags.modified;
    result["untracked"] = flags.untracked;
    result["conflicted"] = flags.conflicted;
    if (code)
        result["statusCode"] = *code;
    return result;
}

} // namespace brin::history

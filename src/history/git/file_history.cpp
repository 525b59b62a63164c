/*
 * Lists the commits of one document by running git log from the work tree root and parsing its
 * output. The limit is settled before git log runs, because one extra record is requested to
 * detect a longer history. A failed log is looked at once more, since a repository without commits
 * makes git log fail although an empty list is the right answer. The ordinary outcomes all go
 * through one reply builder, so they share a shape.
 */
#include "history/git/file_history.h"

#include "history/git/git_runner.h"
#include "history/git/history_log.h"
#include "support/documents.h"

namespace brin::history {

using support::Error;
using support::Json;
using support::Result;

namespace {

constexpr std::string_view unreadable_history = "Git could not read the document history";

// The commits and truncated keys are present in every reply, even when git is missing; an absent
// reason or a null root leaves its key out.
Json history_reply(bool git_available, bool repository, std::optional<std::string_view> reason,
    const std::filesystem::path* root, const std::vector<GitCommit>& commits, bool truncated)
{
    Json result { { "gitAvailable", git_available }, { "repository", repository } };
    if (reason)
        result["reason"] = *reason;
    if (root)
        result["repositoryRoot"] = support::path_to_string(*root);
    Json list = Json::array();
    for (const auto& commit : commits) {
        list.push_back({
            { "hash", commit.hash },
            { "shortHash", commit.short_hash },
            { "committedAt", commit.committed_at },
            { "author", commit.author },
            { "summary", commit.summary },
        });
    }
    result["commits"] = std::move(list);
    result["truncated"] = truncated;
    return result;
}

// After a failed log: true when HEAD names a branch that has no commit yet.
Result<bool> on_unborn_branch(const std::filesystem::path& root)
{
    auto head = run_git(root, { "symbolic-ref", "--quiet", "HEAD" });
    if (!head)
        return Error(head.error().message);
    auto reference = trimmed_git_output(*head);
    // A detached HEAD names no branch, so the failed log had another cause and stays an error.
    if (!reference)
        return false;
    auto exists = run_git(root, { "show-ref", "--verify", "--quiet", *reference });
    if (!exists)
        return Error(exists.error().message);
    // With --verify --quiet, show-ref exits with 1 when the reference does not exist. Another code
    // or a signal is a different failure and must not pass for an empty history.
    return exists->status.signal == 0 && exists->status.code == 1;
}

} // namespace

support::CommandReply git_file_history(std::string_view path, std::optional<std::uint64_t> requested_limit)
{
    auto document = BRIN_TRY(git_document_folder(path));
    auto repository = BRIN_TRY(git_repository_root(document.folder));
    if (repository.kind == GitRepository::Kind::GitMissing)
        return history_reply(false, false, "Git is not installed", nullptr, {}, false);
    if (repository.kind == GitRepository::Kind::NoWorkTree)
        return history_reply(true, false, "document is not inside a Git repository", nullptr, {}, false);
    const auto& root = repository.root;
    auto relative = BRIN_TRY(path_below_root(document.canonical, root));

    const auto limit = history_limit(requested_limit);
    // A request for zero commits is answered without running git log, and truncated stays false
    // even if commits exist.
    if (limit == 0)
        return history_reply(true, true, std::nullopt, &root, {}, false);

    // One record more than wanted tells whether the list was cut.
    auto log = run_git(root, {
        "log", "--follow", "--no-show-signature", "-n", std::to_string(limit + 1),
        "--format=" + std::string(git_history_format), "--", relative,
    });
    if (!log)
        return Error(log.error().message);
    // The second look happens only after a failure, so a normal history costs no extra git calls.
    if (!log->status.success()) {
        if (!BRIN_TRY(on_unborn_branch(root)))
            return Error(std::string(unreadable_history));
        return history_reply(true, true, std::nullopt, &root, {}, false);
    }
    auto commits = parse_history_log(log->out);
    // With a limit of 30, git is asked for 31: if 31 commits come back, the list is cut to 30 and
    // truncated is true; if exactly 30 come back, nothing is cut and it is false.
    const bool truncated = commits.size() > limit;
    if (truncated)
        commits.resize(limit);
    return history_reply(true, true, std::nullopt, &root, commits, truncated);
}

} // namespace brin::history

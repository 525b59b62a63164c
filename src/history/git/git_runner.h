#pragma once
// The one way the program runs git: read-only subcommands with paging,
// optional locks, the file-system monitor and automatic maintenance
// switched off, terminal prompts disabled, and pathspecs taken literally,
// so a call can neither block on input nor write to the repository, and a
// document named "a*.md" is never read as a pattern. A folder may come from
// anyone: no program its repository configuration names is run.

#include "support/process.h"
#include "support/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::history {

using GitRun = support::Result<support::ProcessOutput, support::ProcessError>;

/// What a git command reads of the work tree: only names and times, or
/// also the files' content (which git passes through the repository's
/// filters, programs its configuration names).
enum class GitReads { Names, Content };

/// Runs `git` from PATH with the fixed prefix, `-C folder` and `args`;
/// standard input empty, standard output captured, standard error
/// discarded. A command that reads content runs with every filter the
/// configuration names switched off. Waits for git to end, however long
/// that takes.
GitRun run_git(const std::filesystem::path& folder, const std::vector<std::string>& args, GitReads reads = GitReads::Names);

/// The output as valid UTF-8 without surrounding white space when the run
/// succeeded; none otherwise.
std::optional<std::string> trimmed_git_output(const support::ProcessOutput& output);

struct GitDocument {
    std::filesystem::path folder;
    std::filesystem::path canonical;
};

/// The guarded document and the folder git runs in. Messages: the document
/// guard's, and "document has no parent folder".
support::Result<GitDocument> git_document_folder(std::string_view path);

struct GitRepository {
    enum class Kind { GitMissing, NoWorkTree, Found };
    Kind kind = Kind::NoWorkTree;
    /// Canonical top-level folder when found.
    std::filesystem::path root;
};

/// Where the work tree holding `folder` starts. A git that cannot be found
/// is a result, not a failure; another start error, or a top level that
/// cannot be resolved, is its I/O error text.
support::Result<GitRepository> git_repository_root(const std::filesystem::path& folder);

/// The document's path below the root, as git should see it; "document is
/// outside the detected Git repository" when it is not below it.
support::Result<std::string> path_below_root(const std::filesystem::path& document, const std::filesystem::path& root);

} // namespace brin::history

#include "history/git/git_runner.h"

#include "support/unicode.h"
#include "support/utf8.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"

namespace brin::history {

namespace fs = std::filesystem;
using support::Error;
using support::Result;

namespace {

using GitEnv = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> fixed_prefix(const fs::path& folder)
{
    return {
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
}

GitRun run_with_prefix(const fs::path& folder, const std::vector<std::string>& args, GitEnv env)
{
    auto full = fixed_prefix(folder);
    full.insert(full.end(), args.begin(), args.end());
    env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
    env.emplace_back("GIT_TERMINAL_PROMPT", "0");
    return support::run_process({
        .program = "git",
        .args = std::move(full),
        .env = std::move(env),
        .stdin_from = support::Stdio::null(),
        .stdout_to = support::Stdio::capture(),
        .stderr_to = support::Stdio::null(),
    });
}

// A filter is a program git runs over a file's content: `status` runs the
// clean filter of every file whose time changed, which is every file the
// program saves. The names come from the folder's own configuration, so
// each is overridden with no program (and not required, so git still
// answers) through git's environment, which keeps names holding "=" whole.
GitEnv filters_switched_off(const fs::path& folder)
{
    auto names = run_with_prefix(folder, { "config", "--null", "--name-only", "--get-regexp", "^filter\\." }, {});
    GitEnv env;
    if (!names || !names->status.success())
        return env;
    std::size_t count = 0;
    std::string_view rest = names->out;
    while (!rest.empty()) {
        auto end = rest.find('\0');
        auto name = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (name.empty())
            continue;
        auto index = std::to_string(count++);
        env.emplace_back("GIT_CONFIG_KEY_" + index, std::string(name));
        env.emplace_back("GIT_CONFIG_VALUE_" + index, name.ends_with(".required") ? "false" : "");
    }
    if (count > 0)
        env.emplace_back("GIT_CONFIG_COUNT", std::to_string(count));
    return env;
}

} // namespace

GitRun run_git(const fs::path& folder, const std::vector<std::string>& args, GitReads reads)
{
    return run_with_prefix(folder, args, reads == GitReads::Content ? filters_switched_off(folder) : GitEnv {});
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

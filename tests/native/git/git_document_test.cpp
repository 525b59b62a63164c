// git_file_awareness and git_file_history against real repositories made
// in temporary folders, with no user or system git configuration read.

#include "history/git/file_awareness.h"
#include "history/git/file_history.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace brin::history {
namespace {

namespace fs = std::filesystem;
using support::Json;

// Every test gets a fresh folder and a git that reads only what the test
// says: no system config, a HOME of its own, a fixed identity.
class GitDocumentTest : public ::testing::Test {
protected:
    // Builds a home folder and a repo folder under one temporary base, then points git at them
    // through the environment, which child processes inherit. No repository exists yet; a test
    // that needs one calls init().
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a string literal pointer.
        char pattern[] = "/tmp/brin-git-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves symbolic links in the temporary path. Tests compare repositoryRoot with repo()
        // as text, which would fail if git reported the resolved form of a linked folder.
        m_base = fs::canonical(pattern);
        fs::create_directories(m_base / "home");
        fs::create_directories(m_base / "repo");
        // The ceiling keeps git from searching above the base folder for a repository, which the
        // test outside any work tree relies on. The variables belong to the whole process, and the
        // next SetUp overwrites them with its own folder.
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, std::string>> {
                 { "GIT_CONFIG_NOSYSTEM", "1" },
                 { "HOME", (m_base / "home").native() },
                 { "XDG_CONFIG_HOME", (m_base / "home").native() },
                 { "GIT_CEILING_DIRECTORIES", m_base.native() },
                 { "GIT_AUTHOR_NAME", "Ada Writer" },
                 { "GIT_AUTHOR_EMAIL", "ada@example.invalid" },
                 { "GIT_COMMITTER_NAME", "Ada Writer" },
                 { "GIT_COMMITTER_EMAIL", "ada@example.invalid" },
             })
            setenv(name, value.c_str(), 1);
    }

    void TearDown() override { fs::remove_all(m_base); }

    fs::path repo() const { return m_base / "repo"; }

    // Runs a setup git command in the repository; stdout is returned.
    std::string git(std::vector<std::string> args, bool must_succeed = true)
    {
        // The folder option goes in front, so callers may begin with another global option, as
        // init() does with -c, or directly with a subcommand.
        args.insert(args.begin(), { "-C", repo().native() });
        auto run = support::run_process({
            .program = "git",
            .args = args,
            .stdout_to = support::Stdio::capture(),
            .stderr_to = support::Stdio::capture(),
        });
        if (!run.has_value()) {
            ADD_FAILURE() << "git could not start: " << run.error().message;
            return {};
        }
        // A git that cannot start is always recorded as a failure above; must_succeed only decides
        // whether a non-zero exit is one too.
        if (must_succeed) {
            EXPECT_TRUE(run->status.success()) << run->err;
        }
        return run->out;
    }

    // Names the first branch explicitly because git's built-in default depends on its version and
    // configuration, and tests compare the branch with "trunk".
    void init() { git({ "-c", "init.defaultBranch=trunk", "init", "-q" }); }

    // Replaces the file's content and creates missing parent folders. Only the work tree changes;
    // staging is left to the test. Binary mode keeps the bytes exactly as given.
    void write(const fs::path& relative, std::string_view text)
    {
        fs::create_directories((repo() / relative).parent_path());
        std::ofstream(repo() / relative, std::ios::binary) << text;
    }

    // Commits what is already in the index, so callers stage their files first.
    void commit(const std::string& message) { git({ "commit", "-q", "--allow-empty-message", "-m", message }); }

    std::string head_short() { return trim(git({ "rev-parse", "--short", "HEAD" })); }

    // Removes the line ends git prints after a value, so "trunk\n" becomes "trunk"; other white
    // space stays.
    static std::string trim(std::string text)
    {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // An error is recorded with its message and a null Json is returned, so the test carries on.
    // Tests that expect an error call git_file_awareness directly instead.
    Json awareness(const fs::path& relative)
    {
        auto reply = git_file_awareness((repo() / relative).native());
        EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().message());
        return reply ? *reply : Json();
    }

    // Hands the limit on unchanged; without one, git_file_history applies its own default.
    Json history(const fs::path& relative, std::optional<std::uint64_t> limit = std::nullopt)
    {
        auto reply = git_file_history((repo() / relative).native(), limit);
        EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().message());
        return reply ? *reply : Json();
    }

    // Keeps the order of the reply, so comparisons with the result also check that the newest
    // commit comes first.
    static std::vector<std::string> summaries(const Json& reply)
    {
        std::vector<std::string> out;
        for (const auto& commit : reply["commits"])
            out.push_back(commit["summary"]);
        return out;
    }

    // Canonical parent of the home and repo folders; TearDown deletes everything below it.
    fs::path m_base;
};

TEST_F(GitDocumentTest, StatusLettersOfEachKindOfChange)
{
    init();
    write(".gitignore", "ignored.md\n");
    for (auto name : { "both.md", "worktree.md", "clean.md" })
        write(name, "one\n");
    git({ "add", "." });
    commit("start");

    // HEAD now holds "one", the index "two" and the work tree "three", so both columns of the
    // status code are M. The worktree.md file differs only from the index and gets a blank first
    // column.
    write("both.md", "two\n");
    git({ "add", "both.md" });
    write("both.md", "three\n");
    write("worktree.md", "two\n");
    write("added.md", "new\n");
    git({ "add", "added.md" });
    write("new.md", "untracked\n");
    write("ignored.md", "ignored\n");

    struct Case {
        const char* file;
        const char* code; // nullptr: no statusCode key
        bool tracked, staged, modified, untracked;
    };
    // Clean and ignored files both lack a code and are told apart by tracked alone.
    const Case cases[] = {
        { "both.md", "MM", true, true, true, false },
        { "worktree.md", " M", true, false, true, false },
        { "added.md", "A ", true, true, false, false },
        { "new.md", "??", false, false, false, true },
        { "clean.md", nullptr, true, false, false, false },
        { "ignored.md", nullptr, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Json expected {
            { "gitAvailable", true },
            { "repository", true },
            { "repositoryRoot", repo().native() },
            { "branch", "trunk" },
            { "detached", false },
            { "tracked", c.tracked },
            { "staged", c.staged },
            { "modified", c.modified },
            { "untracked", c.untracked },
            { "conflicted", false },
        };
        // For a file without a code the key has to be absent, not null; comparing the whole dumps
        // would show the difference.
        if (c.code)
            expected["statusCode"] = c.code;
        EXPECT_EQ(awareness(c.file).dump(), expected.dump());
    }
}

// Both branches rewrite the same single line of a common base, so git cannot merge them and leaves
// the file unmerged in the index.
TEST_F(GitDocumentTest, MergeConflictIsConflictedStagedAndModified)
{
    init();
    write("doc.md", "base\n");
    git({ "add", "doc.md" });
    commit("base");
    git({ "checkout", "-q", "-b", "other" });
    write("doc.md", "theirs\n");
    git({ "commit", "-q", "-am", "theirs" });
    git({ "checkout", "-q", "trunk" });
    write("doc.md", "ours\n");
    git({ "commit", "-q", "-am", "ours" });
    // A merge that stops on a conflict exits with a non-zero status, which is the wanted result
    // here.
    git({ "merge", "-q", "other" }, false);

    auto reply = awareness("doc.md");
    EXPECT_EQ(reply["statusCode"], "UU");
    EXPECT_EQ(reply["conflicted"], true);
    EXPECT_EQ(reply["staged"], true);
    EXPECT_EQ(reply["modified"], true);
    EXPECT_EQ(reply["tracked"], true);
}

// With HEAD detached there is no branch name, so the branch field carries the abbreviated commit
// hash instead.
TEST_F(GitDocumentTest, DetachedHeadNamesTheShortCommit)
{
    init();
    write("doc.md", "x\n");
    git({ "add", "doc.md" });
    commit("one");
    git({ "checkout", "-q", "--detach" });

    auto reply = awareness("doc.md");
    EXPECT_EQ(reply["detached"], true);
    EXPECT_EQ(reply["branch"], head_short());
}

// Before the first commit the branch exists only as a name, and git log would fail. The reply is
// still a success with no commits, unlike the failing log on a detached HEAD.
TEST_F(GitDocumentTest, UnbornBranchHasItsNameAndAnEmptyHistory)
{
    init();
    write("doc.md", "draft\n");

    auto aware = awareness("doc.md");
    EXPECT_EQ(aware["branch"], "trunk");
    EXPECT_EQ(aware["detached"], false);
    EXPECT_EQ(aware["statusCode"], "??");

    EXPECT_EQ(history("doc.md").dump(), Json({
                                           { "gitAvailable", true },
                                           { "repository", true },
                                           { "repositoryRoot", repo().native() },
                                           { "commits", Json::array() },
                                           { "truncated", false },
                                       })
                                           .dump());
}

TEST_F(GitDocumentTest, DetachedHeadWhoseLogFailsIsAnErrorUnlessNothingIsAsked)
{
    init();
    write("doc.md", "x\n");
    git({ "add", "doc.md" });
    commit("one");
    // Detaching has to come before the object is deleted, because checkout itself reads the
    // commit.
    git({ "checkout", "-q", "--detach" });
    // An object missing from the repository makes the log itself fail.
    auto object = trim(git({ "rev-parse", "HEAD" }));
    // A fresh commit is stored as a loose object: the first two hash digits name the folder and
    // the rest the file, so abcd... lies in objects/ab/cd....
    fs::remove(repo() / ".git" / "objects" / object.substr(0, 2) / object.substr(2));

    auto reply = git_file_history((repo() / "doc.md").native(), std::nullopt);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message(), "Git could not read the document history");
    // A limit of 0 answers without running the log at all.
    EXPECT_EQ(history("doc.md", 0)["commits"], Json::array());
}

TEST_F(GitDocumentTest, OutsideAnyWorkTreeAndWithoutGit)
{
    write("doc.md", "x\n"); // the folder exists, but no repository was made

    // Being outside a repository is an ordinary reply with a reason, not an error. The full text
    // also shows that no branch, repositoryRoot or statusCode key appears.
    EXPECT_EQ(awareness("doc.md").dump(),
        R"({"gitAvailable":true,"repository":false,"reason":"document is not inside a Git repository",)"
        R"("detached":false,"tracked":false,"staged":false,"modified":false,"untracked":false,"conflicted":false})");
    EXPECT_EQ(history("doc.md").dump(),
        R"({"gitAvailable":true,"repository":false,"reason":"document is not inside a Git repository","commits":[],"truncated":false})");

    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string saved_path = std::getenv("PATH");
    setenv("PATH", "", 1);
    // Both calls run while PATH is empty and their replies are checked after it is restored, so a
    // failed check cannot leave later tests without git.
    const auto aware = awareness("doc.md");
    const auto log = history("doc.md");
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(aware.dump(),
        R"({"gitAvailable":false,"repository":false,"reason":"Git is not installed",)"
        R"("detached":false,"tracked":false,"staged":false,"modified":false,"untracked":false,"conflicted":false})");
    EXPECT_EQ(log.dump(), R"({"gitAvailable":false,"repository":false,"reason":"Git is not installed","commits":[],"truncated":false})");
}

// A folder and an empty path are refused as errors, whereas a missing repository or missing git
// yields a normal reply.
TEST_F(GitDocumentTest, GuardMessagesEndTheCommand)
{
    init();
    fs::create_directories(repo() / "folder");
    auto reply = git_file_awareness((repo() / "folder").native());
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message(), "document path is not a regular file");
    auto log = git_file_history("", std::nullopt);
    ASSERT_FALSE(log.has_value());
    EXPECT_EQ(log.error().message(), "document path is empty or too long");
}

// To git, an unescaped a*.md is a pattern that also matches ab.md. The second commit and the last
// edit touch ab.md alone, so either would show up in the answers for a*.md if the name were used
// as a pattern.
TEST_F(GitDocumentTest, PatternCharactersInANameAreTakenLiterally)
{
    init();
    write("a*.md", "star\n");
    write("ab.md", "plain\n");
    git({ "add", "." });
    commit("both");
    write("ab.md", "changed\n");
    git({ "commit", "-q", "-am", "only ab" });
    write("ab.md", "changed again\n");

    auto star = awareness("a*.md");
    EXPECT_FALSE(star.contains("statusCode"));
    EXPECT_EQ(star["tracked"], true);
    EXPECT_EQ(star["modified"], false);
    EXPECT_EQ(summaries(history("a*.md")), std::vector<std::string> { "both" });

    write("[x].md", "brackets\n"); // would match a file named "x.md" as a pattern
    write("x.md", "x\n");
    // Only x.md is staged. Read as a pattern, [x].md would find that added file; read literally,
    // it is the untracked one.
    git({ "add", "x.md" });
    EXPECT_EQ(awareness("[x].md")["statusCode"], "??");
}

TEST_F(GitDocumentTest, FiltersTheRepositoryNamesAreNotRun)
{
    // A clean filter runs whenever status rereads a file whose time changed,
    // as after every save; a folder from elsewhere must not run its programs.
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> config;
    };
    // The cases cover a plain clean command, one marked required, a long-running process filter,
    // and a filter name containing "=", the character that git's -c option uses to split a key
    // from its value.
    const Case cases[] = {
        { "spy", { { "clean", "touch {marker}; cat" } } },
        { "spy", { { "clean", "touch {marker}; cat" }, { "required", "true" } } },
        { "spy", { { "process", "touch {marker}" }, { "required", "true" } } },
        { "a=b", { { "clean", "touch {marker}; cat" } } },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << round);
        fs::remove_all(repo());
        fs::create_directories(repo());
        init();
        write("note.md", "words\n");
        write(".gitattributes", std::string("*.md filter=") + c.filter + "\n");
        // Staged and committed before any filter command is configured, so the setup does not
        // create the marker itself.
        git({ "add", "." });
        commit("start");

        const auto marker = m_base / ("ran-" + std::to_string(round++));
        for (const auto& [key, value] : c.config) {
            std::string command = value;
            // The 8 is the length of "{marker}". Values without it, such as "true", are stored as
            // they are.
            if (auto at = command.find("{marker}"); at != std::string::npos)
                command.replace(at, 8, marker.native());
            git({ "config", std::string("filter.") + c.filter + "." + key, command });
        }
        // A time ten seconds later no longer matches the one stored in the index, so status has to
        // read the content again. The bytes are the same, hence modified is still expected to be
        // false.
        fs::last_write_time(repo() / "note.md", fs::last_write_time(repo() / "note.md") + std::chrono::seconds(10));

        auto reply = awareness("note.md");
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(reply["tracked"], true);
        EXPECT_EQ(reply["modified"], false);
    }
}

// A lone 0xE9 byte is not valid UTF-8. If the path were converted on its way to git, the name
// would no longer match the file on disk.
TEST_F(GitDocumentTest, ANameThatIsNotUtf8ReachesGitUnchanged)
{
    init();
    write("caf\xe9.md", "latin-1 name\n");
    EXPECT_EQ(awareness("caf\xe9.md")["statusCode"], "??");
    git({ "add", "." });
    commit("added");
    EXPECT_EQ(summaries(history("caf\xe9.md")), std::vector<std::string> { "added" });
}

TEST_F(GitDocumentTest, LimitCutsTheListAndSaysSo)
{
    init();
    for (int i = 1; i <= 3; ++i) {
        write("doc.md", std::to_string(i));
        git({ "add", "doc.md" });
        commit("c" + std::to_string(i));
    }
    struct Case {
        std::optional<std::uint64_t> limit;
        std::vector<std::string> expected;
        bool truncated;
    };
    // A limit equal to the number of commits is not a cut: 3 of 3 gives false, 2 of 3 gives true.
    // A limit of 0 also reports false, although commits exist.
    const Case cases[] = {
        { 3, { "c3", "c2", "c1" }, false },
        { 2, { "c3", "c2" }, true },
        { 1, { "c3" }, true },
        { 0, {}, false },
        { std::nullopt, { "c3", "c2", "c1" }, false },
        { 1000, { "c3", "c2", "c1" }, false },
    };
    for (const auto& c : cases) {
        auto reply = history("doc.md", c.limit);
        // The 999 only labels the case without a limit in a failure message.
        EXPECT_EQ(summaries(reply), c.expected) << c.limit.value_or(999);
        EXPECT_EQ(reply["truncated"], c.truncated) << c.limit.value_or(999);
    }

    auto first = history("doc.md", 1)["commits"][0];
    EXPECT_EQ(first["hash"], trim(git({ "rev-parse", "HEAD" })));
    EXPECT_EQ(first["shortHash"], head_short());
    EXPECT_EQ(first["author"], "Ada Writer");
    // The exact count makes an added or lost key fail even though not every key is read here.
    EXPECT_EQ(first.size(), 5u);
}

// The 0x1F byte in the middle subject also separates the fields of the log, so that record has one
// field too many. It is left out while its neighbours stay, and truncated remains false because no
// limit cut the list.
TEST_F(GitDocumentTest, ASubjectHoldingASeparatorDropsOnlyThatCommit)
{
    init();
    const std::vector<std::string> messages { "before", "split\x1fhere", "after" };
    for (size_t i = 0; i < messages.size(); ++i) {
        write("doc.md", std::to_string(i));
        git({ "add", "doc.md" });
        commit(messages[i]);
    }
    auto reply = history("doc.md");
    EXPECT_EQ(summaries(reply), (std::vector<std::string> { "after", "before" }));
    EXPECT_EQ(reply["truncated"], false);
}

TEST_F(GitDocumentTest, HistoryFollowsARename)
{
    init();
    write("old.md", "a long enough text so the rename is detected\n");
    git({ "add", "old.md" });
    commit("created as old");
    // The rename is committed without touching the content, so git can pair the two names; the
    // edit follows in a commit of its own.
    git({ "mv", "old.md", "new.md" });
    commit("renamed");
    write("new.md", "a long enough text so the rename is detected\nmore\n");
    git({ "commit", "-q", "-am", "edited as new" });

    EXPECT_EQ(summaries(history("new.md")), (std::vector<std::string> { "edited as new", "renamed", "created as old" }));
}

// The document is reached through the link, yet the root is expected as the real folder, so the
// file's path inside the repository has to be worked out from resolved paths.
TEST_F(GitDocumentTest, RepositoryReachedThroughASymbolicLink)
{
    init();
    write("notes/doc.md", "x\n");
    fs::create_directory_symlink(repo(), m_base / "link");
    auto reply = git_file_awareness((m_base / "link" / "notes" / "doc.md").native());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["repositoryRoot"], repo().native());
    EXPECT_EQ((*reply)["statusCode"], "??");
}

} // namespace
} // namespace brin::history

/*
 * Runs real child processes such as sh, cat and sleep to pin down how run_process, ChildProcess,
 * the PATH search and the version probe behave. Most process tests build a script with sh(),
 * adjust the returned options, run them and check the captured output or the error kind. Tests
 * about ending a child learn its pid from the handle or from a file the script writes, then look
 * it up in /proc, so they need Linux. The path tests change PATH and the working folder, which
 * belong to the whole process, so tests must not share it in parallel.
 */
#include "support/path_search.h"
#include "support/process.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <thread>

using namespace brin::support;
using brin::support::testing::ScopedEnv;
using brin::support::testing::TempDir;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The process state letter from /proc (R, S, Z, ...), none when the pid is gone.
std::optional<char> process_state(pid_t pid)
{
    // Read with plain calls: a process reaped between open and read makes the
    // read fail (ESRCH), which must count as gone rather than throw.
    int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The state is the third field of the line, so a read cut off at 512 bytes still holds it.
    char buffer[512];
    ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    std::string text(buffer, static_cast<size_t>(length));
    // The second field is the program name in parentheses, and it may itself hold spaces or a
    // closing one. Searching from the end copes with that: in "12 (a) b) S 1" the last one is
    // followed by a space and then S.
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return std::nullopt;
    return text[close + 2];
}

// Waits up to 200 times 10 ms, about 2 s, for a script to write its pid. The file must exist
// beforehand, because file_size throws on a missing one, so the tests create it empty. If it stays
// empty, stol throws and the test fails.
pid_t read_pid(const std::filesystem::path& file)
{
    for (int i = 0; i < 200 && std::filesystem::file_size(file) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    return static_cast<pid_t>(std::stol(brin::support::testing::read_file(file)));
}

ProcessOptions sh(std::string script)
{
    return { .program = "/bin/sh", .args = { "-c", std::move(script) }, .stdout_to = Stdio::capture(), .stderr_to = Stdio::capture() };
}

TEST(ProcessTest, CapturesBothStreamsAndTheExitCode)
{
    auto out = run_process(sh("echo out; echo err >&2; exit 3"));
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->out, "out\n");
    EXPECT_EQ(out->err, "err\n");
    EXPECT_EQ(out->status.code, 3);
    EXPECT_FALSE(out->status.success());
}

TEST(ProcessTest, ArgumentsReachTheProgramVerbatim)
{
    // No shell is involved, so nothing here may be expanded or split. printf reuses the format
    // "%s|" for each further argument, and the bar marks where each ends. The empty last argument
    // therefore shows up as the second of the two closing bars.
    std::vector<std::string> args { "%s|", "$HOME", "a b", "x;rm -rf /", "'\"", "" };
    auto out = run_process({ .program = "printf", .args = args, .stdout_to = Stdio::capture() });
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->out, "$HOME|a b|x;rm -rf /|'\"||");
}

TEST(ProcessTest, EnvironmentIsInheritedWithAdditionsAndReplacements)
{
    ScopedEnv inherited("BRIN_INHERITED", "kept");
    ScopedEnv replaced("BRIN_REPLACED", "old");
    // The grep counts how often the replaced variable occurs in the child's environment. A count
    // of 1 proves the old entry is gone rather than merely shadowed. It follows "added" directly
    // because the printf writes no newline.
    auto options = sh("printf '%s,%s,%s' \"$BRIN_INHERITED\" \"$BRIN_REPLACED\" \"$BRIN_ADDED\"; env | grep -c '^BRIN_REPLACED='");
    options.env = { { "BRIN_REPLACED", "new" }, { "BRIN_ADDED", "added" } };
    auto out = run_process(options);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->out, "kept,new,added1\n");
}

TEST(ProcessTest, WorkingFolderAndFileStreams)
{
    TempDir dir;
    auto input = dir.write("in.txt", "from a file\n");
    auto options = sh("pwd; cat; echo problem >&2");
    options.cwd = dir.path();
    options.stdin_from = Stdio::to_file(input);
    options.stderr_to = Stdio::to_file(dir.path() / "err.log");
    auto out = run_process(options);
    ASSERT_TRUE(out) << out.error().message;
    // The child's pwd gives the resolved path, so the expected one is made canonical too, in case
    // the temporary folder is reached through a symbolic link.
    EXPECT_EQ(out->out, std::filesystem::canonical(dir.path()).string() + "\nfrom a file\n");
    EXPECT_EQ(brin::support::testing::read_file(dir.path() / "err.log"), "problem\n");
}

TEST(ProcessTest, NullStreamsGiveEndOfInputAndDiscardOutput)
{
    // `cat` with a null standard input must end at once instead of waiting.
    auto out = run_process({ .program = "cat", .stdout_to = Stdio::capture(), .timeout = 5s });
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->out, "");
    auto quiet = run_process({ .program = "/bin/sh", .args = { "-c", "echo lost; echo lost >&2" } });
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->status.success());
}

TEST(ProcessTest, LargeOutputOnBothPipesDoesNotStall)
{
    // Each megabyte is far more than a pipe holds, so the child blocks until somebody reads. A
    // parent that read standard output to its end first would hang: the child would be stuck on
    // standard error with 1000 bytes of output still to come. Those bring the first total to
    // 1001000.
    auto out = run_process(sh("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; head -c 1000 /dev/zero"));
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->out.size(), 1001000u);
    EXPECT_EQ(out->err.size(), 1000000u);
}

TEST(ProcessTest, TimeLimitKillsAndReapsTheChildAndItsHelpers)
{
    TempDir dir;
    auto pids = dir.write("pids", "");
    // The shell notes the pid of its background sleep and then waits, so both are alive when the
    // limit strikes. The sleep also inherits the captured pipes, so killing the shell alone would
    // leave them open for the full 30 s, beyond the 20 s allowed below.
    auto options = sh("sleep 30 & echo $! > " + pids.string() + "; wait");
    // Long enough for a busy machine to start the helper and note its id, far below its 30 s.
    options.timeout = 4s;
    auto started = Clock::now();
    auto out = run_process(options);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, ProcessError::Kind::TimedOut);
    EXPECT_LT(Clock::now() - started, 20s);
    pid_t helper = read_pid(pids);
    // A killed process lingers until the scheduler lets it die; wait for that, bounded.
    auto state = process_state(helper);
    for (auto waited = Clock::now(); state && *state != 'Z' && Clock::now() - waited < 10s; state = process_state(helper))
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(!state || *state == 'Z') << "helper still running: " << *state;
}

TEST(ProcessTest, KilledChildIsNeverLeftAsAZombie)
{
    TempDir dir;
    auto pid_file = dir.write("pid", "");
    // exec turns the shell into sleep under the same pid, so the noted id is that of the direct
    // child.
    auto options = sh("echo $$ > " + pid_file.string() + "; exec sleep 30");
    options.timeout = 2s;
    ASSERT_FALSE(run_process(options));
    // Unlike the helper above, a Z state does not pass here, and nothing polls. run_process must
    // have collected the child's exit status before it returned.
    EXPECT_EQ(process_state(read_pid(pid_file)), std::nullopt);
}

TEST(ProcessTest, CancelFlagStopsTheChildPromptly)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto options = sh("sleep 30");
    options.cancel = cancel;
    std::thread setter([cancel] {
        std::this_thread::sleep_for(100ms);
        cancel->store(true);
    });
    auto started = Clock::now();
    auto out = run_process(options);
    // Joined before any ASSERT can return from the test, since destroying a thread that is still
    // joinable terminates the program.
    setter.join();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, ProcessError::Kind::Cancelled);
    // Well before the child's 30 s, with room for a busy machine.
    EXPECT_LT(Clock::now() - started, 15s);
}

TEST(ProcessTest, StartFailuresCarryTheSystemErrorText)
{
    TempDir dir;
    auto not_executable = dir.write("plain.txt", "echo hi\n");
    struct Case {
        std::string program;
        ProcessError::Kind kind;
        std::string message;
    };
    // A missing program is NotFound whether it is looked up by name or given as a path. A file
    // that exists but lacks execute permission is StartFailed instead.
    const Case cases[] = {
        { "brin-no-such-program", ProcessError::Kind::NotFound, "No such file or directory (os error 2)" },
        { (dir.path() / "missing").string(), ProcessError::Kind::NotFound, "No such file or directory (os error 2)" },
        { not_executable.string(), ProcessError::Kind::StartFailed, "Permission denied (os error 13)" },
    };
    for (const auto& c : cases) {
        auto out = run_process({ .program = c.program });
        ASSERT_FALSE(out) << c.program;
        EXPECT_EQ(out.error().kind, c.kind) << c.program;
        EXPECT_EQ(out.error().message, c.message) << c.program;
    }
}

TEST(PathSearchTest, OnlyAbsoluteEntriesAreSearched)
{
    // Empty entries, "." and "bin" are dropped because they depend on the working folder. The
    // second /usr/bin is dropped as a duplicate, and the rest keep their order.
    ScopedEnv path("PATH", "::/usr/bin:.:bin:/usr/bin:/opt/tools");
    std::vector<std::filesystem::path> expected { "/usr/bin", "/opt/tools" };
    EXPECT_EQ(executable_search_dirs(), expected);
}

TEST(PathSearchTest, ARelativeEntryIsNeverUsed)
{
    TempDir dir;
    dir.script("brin-fake-tool", "echo from cwd");
    dir.script("bin/brin-fake-tool", "echo from bin");
    auto old_cwd = std::filesystem::current_path();
    // With this working folder, both "." and "bin" would lead to a runnable tool, so finding
    // nothing proves that neither entry was used.
    std::filesystem::current_path(dir.path());
    {
        ScopedEnv path("PATH", ":.:bin:/usr/bin");
        EXPECT_EQ(find_in_path("brin-fake-tool"), std::nullopt);
        auto out = run_process({ .program = "brin-fake-tool" });
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().kind, ProcessError::Kind::NotFound);
    }
    {
        ScopedEnv path("PATH", (dir.path() / "bin").string());
        auto out = run_process({ .program = "brin-fake-tool", .stdout_to = Stdio::capture() });
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(out->out, "from bin\n");
    }
    std::filesystem::current_path(old_cwd);
}

TEST(PathSearchTest, SkipsFilesWithoutExecutePermissionAndFolders)
{
    TempDir dir;
    dir.write("a/brin-tool", "not executable");
    std::filesystem::create_directories(dir.path() / "b/brin-tool");
    auto wanted = dir.script("c/brin-tool", "true");
    // The unusable matches come first, so the search has to move on past a plain file and a folder
    // of the right name instead of stopping there.
    ScopedEnv path("PATH", (dir.path() / "a").string() + ":" + (dir.path() / "b").string() + ":" + (dir.path() / "c").string());
    EXPECT_EQ(find_in_path("brin-tool"), wanted);
    EXPECT_EQ(find_in_path("c/brin-tool"), std::nullopt);
}

TEST(VersionProbeTest, OnlyASuccessfulVersionAnswerCounts)
{
    TempDir dir;
    struct Case {
        std::string name, body;
        bool runs;
    };
    // The exit status decides, not the output: one script prints a version yet fails, while the
    // last prints nothing and passes. That last one also needs its standard input to be at its
    // end, as it succeeds only if the line it reads is empty.
    const Case cases[] = {
        { "good", "[ \"$#\" = 1 ] && [ \"$1\" = --version ] && echo 'tool 3.1'", true },
        { "prints-but-fails", "echo 'tool 3.1'; exit 1", false },
        { "killed", "kill -9 $$", false },
        { "reads-stdin", "read line; [ -z \"$line\" ]", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_executable_runs(dir.script(c.name, c.body)), c.runs) << c.name;
    EXPECT_FALSE(check_executable_runs(dir.path() / "missing"));
}

TEST(ChildProcessTest, KillEndsAndReapsTheChild)
{
    auto child = ChildProcess::spawn({ .program = "sleep", .args = { "30" } });
    ASSERT_TRUE(child) << child.error().message;
    pid_t pid = child->pid();
    EXPECT_EQ(child->try_wait(), std::nullopt);
    child->kill();
    // Checked without waiting, so kill must have reaped the child before returning.
    EXPECT_EQ(process_state(pid), std::nullopt);
    ASSERT_TRUE(child->try_wait());
    // The outcome is kept after reaping, so asking again gives the same answer.
    EXPECT_EQ(child->try_wait()->signal, SIGKILL);
    child->kill();  // a second stop does nothing
}

TEST(ChildProcessTest, AReleasedChildIsReapedWhenItEnds)
{
    pid_t pid;
    {
        auto child = ChildProcess::spawn({ .program = "sleep", .args = { "1" } });
        ASSERT_TRUE(child) << child.error().message;
        pid = child->pid();
    }
    EXPECT_TRUE(process_state(pid).has_value());  // still running: releasing did not signal it
    // Ends when the /proc entry is gone, not at state Z. A child that nobody reaps would stay a
    // zombie, and the check after the loop would fail once the 10 s are over.
    for (auto waited = Clock::now(); process_state(pid) && Clock::now() - waited < 10s;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(process_state(pid), std::nullopt);
}

TEST(ChildProcessTest, CaptureIsRefused)
{
    auto child = ChildProcess::spawn({ .program = "true", .stdout_to = Stdio::capture() });
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().kind, ProcessError::Kind::StartFailed);
}

} // namespace

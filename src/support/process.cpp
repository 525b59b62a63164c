/*
 * Starts child processes with posix_spawn and follows them to their end. Both run_process and
 * ChildProcess::spawn go through start, which resolves the program, prepares streams and
 * attributes, and returns the pid with the read ends of captured pipes. run_process then loops
 * over the exit check, the cancel flag, the deadline and drain, while a ChildProcess keeps the pid
 * for its owner to poll. Once poll_exit has reported a status the pid is reaped and must not be
 * waited for again: run_process remembers this by holding the status, ChildProcess by setting its
 * pid to -1.
 */
#include "support/process.h"

#include "support/os_error.h"
#include "support/path_search.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brin::support {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting run looks at its child, its time limit and its
// cancel flag.
constexpr auto poll_interval = std::chrono::milliseconds(10);

// How long a killed child may take to disappear before it is left to the
// background reaper; a process stuck in the kernel must not hold us.
constexpr auto kill_wait = std::chrono::milliseconds(500);

// Sole owner of one file descriptor. A move leaves -1 behind, so the descriptor is closed once, by
// its last owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// ENOENT, whether from a failed PATH lookup or from posix_spawn, becomes NotFound; other numbers,
// such as EACCES, become StartFailed.
ProcessError start_error(int error_number)
{
    auto kind = error_number == ENOENT ? ProcessError::Kind::NotFound : ProcessError::Kind::StartFailed;
    return { kind, os_error_text(error_number) };
}

// An exit with code 3 gives { 3, 0 } and a death by SIGKILL gives { -1, 9 }, so success() holds
// only for a normal exit with code 0.
ExitStatus decode_status(int status)
{
    if (WIFEXITED(status))
        return { WEXITSTATUS(status), 0 };
    if (WIFSIGNALED(status))
        return { -1, WTERMSIG(status) };
    return {};
}

// The exit status once the child has ended (and is reaped), else none.
std::optional<ExitStatus> poll_exit(pid_t pid)
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    // With WNOHANG, waitpid returns 0 while the child still runs; that matches neither test and
    // falls through to the empty result.
    if (result == pid)
        return decode_status(status);
    if (result < 0)
        return ExitStatus {};  // already reaped elsewhere (SIGCHLD ignored): gone, status unknown
    return std::nullopt;
}

// The detached thread blocks until the child ends and drops its status. The caller must give up
// the pid here, since only one wait can collect it.
void reap_in_background(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Kills the child's whole process group, then reaps the child.
void kill_group(pid_t pid, bool already_reaped)
{
    ::kill(-pid, SIGKILL);
    // A group can outlive its leader: helpers may still hold a pipe open after the child was
    // reaped. The signal is therefore sent in both cases, and only the wait is skipped.
    if (already_reaped)
        return;
    auto give_up = Clock::now() + kill_wait;
    while (!poll_exit(pid)) {
        if (Clock::now() >= give_up) {
            reap_in_background(pid);
            return;
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

// A stream that is not captured leaves its Fd closed, which drain then skips.
struct Started {
    pid_t pid = -1;
    Fd out;
    Fd err;
};

// Ties the two spawn objects to a scope, so that each early return in start destroys them. A copy
// would destroy the same objects twice.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attr);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
};

// Opens descriptors in the parent and records the dup2 calls the child will make. The actions name
// descriptors by number, so this object must live until posix_spawn has returned.
class StreamSetup {
public:
    explicit StreamSetup(posix_spawn_file_actions_t* actions) : m_actions(actions) {}

    // Arranges `target` (0, 1 or 2) of the child; a captured stream leaves
    // the pipe's read end in `capture`.
    Result<void, ProcessError> add(const Stdio& stdio, int target, Fd* capture)
    {
        switch (stdio.kind) {
        case Stdio::Kind::Inherit:
            return {};
        case Stdio::Kind::Null: {
            // One descriptor, open for reading and writing, serves every null stream of the child.
            if (!m_null.is_open()) {
                m_null = Fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
                if (!m_null.is_open())
                    return ProcessError { ProcessError::Kind::StartFailed, os_error_text(errno) };
            }
            posix_spawn_file_actions_adddup2(m_actions, m_null.get(), target);
            return {};
        }
        case Stdio::Kind::File: {
            int flags = target == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
            // Close-on-exec applies to this descriptor but not to its dup2 copy, so the child
            // keeps the file only as `target`.
            Fd file(::open(stdio.file.c_str(), flags | O_CLOEXEC, 0666));
            if (!file.is_open())
                return ProcessError { ProcessError::Kind::StartFailed, os_error_text(errno) };
            posix_spawn_file_actions_adddup2(m_actions, file.get(), target);
            m_keep.push_back(std::move(file));
            return {};
        }
        case Stdio::Kind::Capture: {
            if (!capture)
                return ProcessError { ProcessError::Kind::StartFailed, "this stream cannot be captured here" };
            int ends[2];
            // Setting close-on-exec within pipe2 leaves no moment in which a spawn on another
            // thread could inherit the write end and hold off the end of file.
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return ProcessError { ProcessError::Kind::StartFailed, os_error_text(errno) };
            *capture = Fd(ends[0]);
            Fd write_end(ends[1]);
            posix_spawn_file_actions_adddup2(m_actions, write_end.get(), target);
            m_keep.push_back(std::move(write_end));
            return {};
        }
        }
        return {};
    }

private:
    posix_spawn_file_actions_t* m_actions;
    Fd m_null;
    // Descriptors the child inherits through dup2; the parent's copies
    // close when the setup ends, right after the spawn.
    std::vector<Fd> m_keep;
};

// Inherited entries named in options.env are left out before the given pairs are appended. With
// HOME=/a inherited and { "HOME", "/b" } given, the child sees only HOME=/b.
std::vector<std::string> child_environment(const ProcessOptions& options)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : options.env)
            replaced = replaced || key == name;
        if (!replaced)
            entries.emplace_back(text);
    }
    for (const auto& [key, value] : options.env)
        entries.push_back(key + "=" + value);
    return entries;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into `strings`,
// which must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

Result<Started, ProcessError> start(const ProcessOptions& options, bool allow_capture)
{
    std::string program = options.program;
    if (program.find('/') == std::string::npos) {
        auto found = find_in_path(program);
        if (!found)
            return start_error(ENOENT);
        program = found->string();
    }

    SpawnSetup setup;
    Started started;
    StreamSetup streams(&setup.m_actions);
    if (options.stdin_from.kind == Stdio::Kind::Capture)
        return ProcessError { ProcessError::Kind::StartFailed, "standard input cannot be captured" };
    if (auto r = streams.add(options.stdin_from, 0, nullptr); !r)
        return r.error();
    if (auto r = streams.add(options.stdout_to, 1, allow_capture ? &started.out : nullptr); !r)
        return r.error();
    if (auto r = streams.add(options.stderr_to, 2, allow_capture ? &started.err : nullptr); !r)
        return r.error();
    // File actions run in the order they were added, so the streams are in place on 0 to 2 before
    // everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&setup.m_actions, 3);
    // The folder changes in the child before the exec. A relative program path holding a "/" is
    // thus resolved from `cwd`, whereas relative stream files were already opened from the
    // parent's folder.
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&setup.m_actions, options.cwd.c_str());

    // Own process group (so a kill reaches the child's helpers too), no
    // blocked signals, and default dispositions: a SIGPIPE ignored here
    // must not stay ignored in the child.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.m_attr, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup.m_attr, &signals);
    posix_spawnattr_setpgroup(&setup.m_attr, 0);
    // The mask, default signals and group set above take effect only through these flags.
    posix_spawnattr_setflags(&setup.m_attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The child's argv[0] is the name as the caller gave it, even when `program` now holds the
    // full path found on PATH.
    std::vector<std::string> args { options.program };
    args.insert(args.end(), options.args.begin(), options.args.end());
    auto env = child_environment(options);
    auto argv = pointers(args);
    auto envp = pointers(env);

    // posix_spawn returns the error number itself, so errno is not consulted.
    int error_number = ::posix_spawn(&started.pid, program.c_str(), &setup.m_actions, &setup.m_attr, argv.data(), envp.data());
    if (error_number != 0)
        return start_error(error_number);
    return started;
}

// Reads what is available on the open pipes into their sinks; a pipe
// closes at its end.
void drain(Fd& out, std::string& out_sink, Fd& err, std::string& err_sink, int timeout_ms)
{
    pollfd fds[2];
    // These arrays run parallel to `fds`, which holds open pipes only: when just `err` is open, it
    // sits in slot 0.
    Fd* owners[2];
    std::string* sinks[2];
    nfds_t count = 0;
    for (auto [fd, sink] : { std::pair { &out, &out_sink }, std::pair { &err, &err_sink } }) {
        if (fd->is_open()) {
            fds[count] = { fd->get(), POLLIN, 0 };
            owners[count] = fd;
            sinks[count] = sink;
            ++count;
        }
    }
    if (::poll(fds, count, timeout_ms) <= 0)
        return;
    char buffer[65536];
    for (nfds_t i = 0; i < count; ++i) {
        // A hang-up sets revents even though only POLLIN was asked for. The read below then
        // returns 0 and closes the pipe, which is how run_process learns that a stream has ended.
        if (fds[i].revents == 0)
            continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            owners[i]->reset();
    }
}

} // namespace

Result<ProcessOutput, ProcessError> run_process(const ProcessOptions& options)
{
    auto started = start(options, true);
    if (!started)
        return started.error();
    pid_t pid = started->pid;
    Fd& out = started->out;
    Fd& err = started->err;

    ProcessOutput output;
    std::optional<ExitStatus> exit;
    auto deadline = options.timeout ? Clock::now() + *options.timeout : Clock::time_point::max();
    while (true) {
        // Asking again after a status was reported would make waitpid fail, and poll_exit would
        // replace the real status with an unknown one.
        if (!exit)
            exit = poll_exit(pid);
        bool reading = out.is_open() || err.is_open();
        // The child's exit alone does not end the run: output may still sit in a pipe, or a helper
        // may hold its write end. The time limit and the cancel flag stay in force until both
        // pipes have closed.
        if (exit && !reading)
            break;
        if (options.cancel && options.cancel->load()) {
            kill_group(pid, exit.has_value());
            return ProcessError { ProcessError::Kind::Cancelled, "the process was cancelled" };
        }
        if (Clock::now() >= deadline) {
            kill_group(pid, exit.has_value());
            return ProcessError { ProcessError::Kind::TimedOut,
                "the process did not finish within " + std::to_string(options.timeout->count()) + " ms" };
        }
        // While a pipe is open, the wait inside drain paces the loop and ends early when data
        // arrives; otherwise the sleep does the pacing.
        if (reading)
            drain(out, output.out, err, output.err, static_cast<int>(poll_interval.count()));
        else
            std::this_thread::sleep_for(poll_interval);
    }
    output.status = *exit;
    return output;
}

Result<ChildProcess, ProcessError> ChildProcess::spawn(const ProcessOptions& options)
{
    auto started = start(options, false);
    if (!started)
        return started.error();
    return ChildProcess(started->pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_status(other.m_status)
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The child held so far must be let go first, as overwriting m_pid would leave nobody to
        // reap it.
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_status = other.m_status;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

void ChildProcess::release()
{
    // try_wait reaps a child that has already ended, so a thread is started only for one still
    // running.
    if (m_pid >= 0 && !try_wait())
        reap_in_background(m_pid);
    m_pid = -1;
}

// Once the child is reaped, m_pid is -1 and later calls return the stored status without asking
// the system.
std::optional<ExitStatus> ChildProcess::try_wait()
{
    if (m_pid >= 0) {
        m_status = poll_exit(m_pid);
        if (m_status)
            m_pid = -1;
    }
    return m_status;
}

void ChildProcess::kill()
{
    if (m_pid < 0)
        return;
    kill_group(m_pid, false);
    m_pid = -1;
    // kill_group hands back no status, so the kill is recorded here for later try_wait calls.
    m_status = ExitStatus { -1, SIGKILL };
}

ProcessOptions version_probe(const std::filesystem::path& executable)
{
    return { .program = executable.string(), .args = { "--version" }, .timeout = version_probe_timeout };
}

// A failed start, a time-out and a non-zero exit all give false.
bool check_executable_runs(const std::filesystem::path& executable)
{
    auto output = run_process(version_probe(executable));
    return output && output->status.success();
}

} // namespace brin::support

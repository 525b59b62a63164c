#pragma once
// Running outside programs (git, the export engine, the local model
// runtime) as child processes.
//
// Arguments always go as a list straight to the program; no shell ever
// sees them. A program named without a "/" is looked up with
// `find_in_path`, so a relative PATH entry is never used. Every child gets
// its own process group, and a time-out, a cancel or `ChildProcess::kill`
// kills the whole group, so helpers the program started cannot keep a pipe
// open after it. No child is ever left as a zombie: one that is released
// while still running is reaped in the background when it ends.
//
//   auto out = run_process({ .program = "git", .args = { "status" },
//                            .stdout_to = Stdio::capture(),
//                            .timeout = std::chrono::seconds(30) });
//   if (!out) ... out.error().kind == ProcessError::Kind::NotFound ...
//
// Both run_process and the ChildProcess handle block the calling thread:
// call them from the blocking pool, never from the main thread.

#include "support/result.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace brin::support {

/// Set to true (from any thread) to stop the work that watches it.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

/// Where one standard stream of a child goes.
struct Stdio {
    enum class Kind { Null, Inherit, Capture, File };
    Kind kind = Kind::Null;
    /// For Kind::File: read as standard input, or created/truncated
    /// (permission bits 0666 before the umask) for output.
    std::filesystem::path file {};

    static Stdio null() { return {}; }
    static Stdio inherit() { return { Kind::Inherit, {} }; }
    /// Output only, and only with run_process.
    static Stdio capture() { return { Kind::Capture, {} }; }
    static Stdio to_file(std::filesystem::path path) { return { Kind::File, std::move(path) }; }
};

struct ProcessOptions {
    /// A path (it holds a "/") or a program name searched on PATH.
    std::string program {};
    std::vector<std::string> args {};
    /// Added to the inherited environment; a name already set is replaced.
    std::vector<std::pair<std::string, std::string>> env {};
    /// The child's working folder; the parent's when empty.
    std::filesystem::path cwd {};
    Stdio stdin_from {};
    Stdio stdout_to {};
    Stdio stderr_to {};
    /// run_process only: kill the child when it runs longer.
    std::optional<std::chrono::milliseconds> timeout {};
    /// run_process only: kill the child soon (within about 10 ms) after
    /// the flag becomes true.
    CancelFlag cancel {};
};

struct ProcessError {
    enum class Kind {
        NotFound,      // no such program (also a path that does not exist)
        StartFailed,   // exists but could not be started, or a stream could not be opened
        TimedOut,      // killed at the time limit
        Cancelled,     // killed because the cancel flag was set
    };
    Kind kind;
    /// The system error text for NotFound and StartFailed ("No such file or
    /// directory (os error 2)"); a short description otherwise.
    std::string message;
};

struct ExitStatus {
    int code = -1;    // the exit code, or -1 when a signal ended the child
    int signal = 0;   // the signal that ended it, else 0

    bool success() const { return signal == 0 && code == 0; }
};

struct ProcessOutput {
    ExitStatus status;
    std::string out;  // captured standard output (empty unless captured)
    std::string err;  // captured standard error (empty unless captured)
};

/// Starts the program and waits for it to exit, reading captured streams
/// concurrently so a child that writes a lot cannot stall on a full pipe.
/// A non-zero exit is not an error: look at `status`.
Result<ProcessOutput, ProcessError> run_process(const ProcessOptions& options);

/// A running child that the caller keeps (the local model runtime).
/// Move-only. Destroying the handle does not signal the child; it is reaped
/// in the background once it ends.
class ChildProcess {
public:
    /// Ignores `timeout` and `cancel`; refuses Stdio::capture().
    static Result<ChildProcess, ProcessError> spawn(const ProcessOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }

    /// The exit status once the child has ended (it is then reaped), none
    /// while it runs.
    std::optional<ExitStatus> try_wait();

    /// Sends the kill signal to the child's process group and waits for the
    /// child to end (at most half a second; a child stuck in the kernel is
    /// then reaped in the background). Does nothing once it has ended.
    void kill();

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    void release();

    pid_t m_pid = -1;  // -1 once reaped or moved from
    std::optional<ExitStatus> m_status;
};

/// The limit on every `--version` probe: a hanging program must not hold
/// a worker forever.
inline constexpr std::chrono::seconds version_probe_timeout { 30 };

/// `executable --version` with all three streams on the null device, the
/// environment inherited, and the probe time limit. Callers adjust
/// (capture output, add variables) before running it.
ProcessOptions version_probe(const std::filesystem::path& executable);

/// True when `executable --version` started and exited with status 0
/// within the probe time limit.
bool check_executable_runs(const std::filesystem::path& executable);

} // namespace brin::support

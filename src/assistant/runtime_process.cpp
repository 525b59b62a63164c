/*
 * Starts a child with posix_spawn and later kills and reaps it. spawn builds the argument and
 * environment texts, points C arrays at them and describes the child's streams, group and signals
 * before the launch; the returned handle then owns the pid. A pid of -1 marks a handle without a
 * child, which is how a move or a finished stop keeps one process from being signalled or waited
 * for twice.
 */
#include "assistant/runtime_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brin::assistant {

namespace {

// The inherited environment with `extra` set on top (later values win).
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::vector<std::string> entries;
    for (char** item = environ; item && *item; ++item) {
        std::string_view entry(*item);
        bool overridden = false;
        // The '=' must follow the name directly: with PATH in `extra`, "PATH=/bin" is dropped but
        // "PATHEXT=x" stays.
        for (const auto& [name, value] : extra)
            overridden = overridden || (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=');
        if (!overridden)
            entries.emplace_back(entry);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + "=" + value);
    return entries;
}

// The result points into `texts`, which must stay alive and unchanged until the spawn; the closing
// null tells posix_spawn where the array ends.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

support::Result<RuntimeProcess> RuntimeProcess::spawn(const std::filesystem::path& program,
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& extra_env)
{
    std::vector<std::string> argv_text { program.string() };
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    auto env_text = merged_environment(extra_env);
    auto argv = pointers(argv_text);
    auto envp = pointers(env_text);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Its own process group, so a stop reaches the runners it forks too.
    posix_spawnattr_setpgroup(&attributes, 0);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int status = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (status != 0)
        return support::Error(std::strerror(status) + std::string(" (os error ") + std::to_string(status) + ")");
    return RuntimeProcess(pid);
}

RuntimeProcess& RuntimeProcess::operator=(RuntimeProcess&& other) noexcept
{
    // Without this test, assigning a handle to itself would kill its own child.
    if (this != &other) {
        stop();
        m_pid = std::exchange(other.m_pid, -1);
    }
    return *this;
}

void RuntimeProcess::stop()
{
    // With -1 the second kill below would signal every process the user may signal, and with 0 the
    // caller's own group.
    if (m_pid <= 0)
        return;
    static_cast<void>(::kill(-m_pid, SIGKILL));
    static_cast<void>(::kill(m_pid, SIGKILL));  // in case the group could not be formed
    // A signal can interrupt the wait, so it is repeated until the child is reaped or another
    // error ends it.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

} // namespace brin::assistant

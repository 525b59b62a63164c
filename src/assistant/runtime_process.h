#pragma once
// A long-running child that the program owns: the local model engine
// started with `serve`. It runs in a process group of its own, so stopping
// it also ends every model runner it spawned; the destructor stops and
// reaps it, so no engine outlives its handle.

#include "support/result.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace brin::assistant {

class RuntimeProcess {
public:
    /// Starts `program args...` with all three standard streams on the
    /// null device and the program's environment plus `extra_env`.
    static support::Result<RuntimeProcess> spawn(const std::filesystem::path& program,
        const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& extra_env);

    RuntimeProcess(RuntimeProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    RuntimeProcess& operator=(RuntimeProcess&& other) noexcept;
    RuntimeProcess(const RuntimeProcess&) = delete;
    RuntimeProcess& operator=(const RuntimeProcess&) = delete;
    ~RuntimeProcess() { stop(); }

    pid_t pid() const { return m_pid; }

    /// Sends SIGKILL to the whole process group and waits for the leader.
    /// Errors are ignored; calling it again does nothing.
    void stop();

private:
    explicit RuntimeProcess(pid_t pid) : m_pid(pid) {}

    pid_t m_pid { -1 };
};

} // namespace brin::assistant

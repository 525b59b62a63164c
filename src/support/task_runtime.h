#pragma once
// The process-wide task runtime: worker threads for command tasks and two
// pools for blocking work. The quick lane takes file, process and archive
// work that ends in moments; the long lane takes work that may hold its
// thread for minutes (provider calls, downloads, installers, exports), so
// that a save always finds a thread however much network work is waiting.
// Created by the first asynchronous command, never at start-up, and kept
// until the process ends.

#include "support/command_args.h"

#include <functional>

namespace brin::support {

/// Which blocking pool runs a job.
enum class Lane {
    Quick,
    Long,
};

class TaskRuntime {
public:
    /// The one runtime, created on first use.
    static TaskRuntime& instance();

    /// Runs `task` on a worker thread.
    void spawn(std::function<void()> task);

    /// Runs the tasks given here one at a time, in the order given, on the
    /// worker threads.
    void spawn_in_order(std::function<void()> task);

    /// Runs `job` on the blocking pool of `lane`.
    void post_blocking(std::function<void()> job, Lane lane = Lane::Quick);

    /// Runs `job` on the blocking pool of `lane`, then hands its answer to
    /// `done` (on the blocking thread). A job that throws instead of
    /// answering is reported as "background operation could not complete: {}".
    void run_blocking(std::function<CommandReply()> job, std::function<void(CommandReply)> done,
        Lane lane = Lane::Quick);

    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

private:
    TaskRuntime();
    struct Pools;
    Pools* m_pools;  // never freed: tasks may still run while the process ends
};

/// Runs `job`, turning an escaping exception into the failure text above.
CommandReply join_blocking_job(const std::function<CommandReply()>& job);

} // namespace brin::support

#pragma once
// The process-wide task runtime: worker threads for command tasks and a
// separate pool for blocking file, process and archive work. Created by the
// first asynchronous command, never at start-up, and kept until the process
// ends.

#include "support/command_args.h"

#include <functional>

namespace brin::lib {

class TaskRuntime {
public:
    /// The one runtime, created on first use.
    static TaskRuntime& instance();

    /// Runs `task` on a worker thread.
    void spawn(std::function<void()> task);

    /// Runs the tasks given here one at a time, in the order given, on the
    /// worker threads.
    void spawn_in_order(std::function<void()> task);

    /// Runs `job` on the blocking pool.
    void post_blocking(std::function<void()> job);

    /// Runs `job` on the blocking pool, then hands its answer to `done`
    /// (on the blocking thread). A job that throws instead of answering is
    /// reported as "background operation could not complete: {}".
    void run_blocking(std::function<support::CommandReply()> job, std::function<void(support::CommandReply)> done);

    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

private:
    TaskRuntime();
    struct Pools;
    Pools* m_pools;  // never freed: tasks may still run while the process ends
};

/// Runs `job`, turning an escaping exception into the failure text above.
support::CommandReply join_blocking_job(const std::function<support::CommandReply()>& job);

} // namespace brin::lib

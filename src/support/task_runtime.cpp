#include "support/task_runtime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <thread>

namespace brin::support {

struct TaskRuntime::Pools {
    asio::thread_pool workers;
    asio::thread_pool quick;
    asio::thread_pool long_work;
    asio::strand<asio::thread_pool::executor_type> in_order;

    // Blocking work waits on the disk, a child process or the network, not
    // on the CPU, so both pools are larger than the machine.
    Pools()
        : workers(std::max(2u, std::thread::hardware_concurrency()))
        , quick(16)
        , long_work(16)
        , in_order(asio::make_strand(workers.get_executor()))
    {
    }

    asio::thread_pool& blocking(Lane lane) { return lane == Lane::Long ? long_work : quick; }
};

TaskRuntime::TaskRuntime()
    : m_pools(new Pools)
{
}

TaskRuntime& TaskRuntime::instance()
{
    // Leaked on purpose: worker threads may still be running tasks when
    // static destructors run at exit, and joining them would hang the exit.
    static TaskRuntime* runtime = new TaskRuntime;
    return *runtime;
}

void TaskRuntime::spawn(std::function<void()> task)
{
    asio::post(m_pools->workers, std::move(task));
}

void TaskRuntime::spawn_in_order(std::function<void()> task)
{
    asio::post(m_pools->in_order, std::move(task));
}

void TaskRuntime::post_blocking(std::function<void()> job, Lane lane)
{
    asio::post(m_pools->blocking(lane), std::move(job));
}

void TaskRuntime::run_blocking(std::function<CommandReply()> job, std::function<void(CommandReply)> done,
    Lane lane)
{
    post_blocking([job = std::move(job), done = std::move(done)] { done(join_blocking_job(job)); }, lane);
}

CommandReply join_blocking_job(const std::function<CommandReply()>& job)
{
    try {
        return job();
    } catch (const std::exception& failure) {
        return Error(std::string("background operation could not complete: ") + failure.what());
    } catch (...) {
        return Error("background operation could not complete: unknown failure");
    }
}

} // namespace brin::support

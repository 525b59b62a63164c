#include "lib/task_runtime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <thread>

namespace brin::lib {

struct TaskRuntime::Pools {
    asio::thread_pool workers;
    asio::thread_pool blocking;
    asio::strand<asio::thread_pool::executor_type> in_order;

    Pools()
        : workers(std::max(2u, std::thread::hardware_concurrency()))
        , blocking(16)  // file and process work waits on the disk, not the CPU
        , in_order(asio::make_strand(workers.get_executor()))
    {
    }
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

void TaskRuntime::post_blocking(std::function<void()> job)
{
    asio::post(m_pools->blocking, std::move(job));
}

void TaskRuntime::run_blocking(std::function<support::CommandReply()> job, std::function<void(support::CommandReply)> done)
{
    post_blocking([job = std::move(job), done = std::move(done)] { done(join_blocking_job(job)); });
}

support::CommandReply join_blocking_job(const std::function<support::CommandReply()>& job)
{
    try {
        return job();
    } catch (const std::exception& failure) {
        return support::Error(std::string("background operation could not complete: ") + failure.what());
    } catch (...) {
        return support::Error("background operation could not complete: unknown failure");
    }
}

} // namespace brin::lib

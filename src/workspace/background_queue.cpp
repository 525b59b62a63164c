#include "workspace/background_queue.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace brin::workspace {

namespace {

class Worker {
public:
    Worker() : m_thread([this] { run(); }) {}

    void push(std::function<void()> job, bool awaited)
    {
        {
            std::lock_guard hold(m_lock);
            m_jobs.push_back({ std::move(job), awaited });
            m_queued += awaited;
        }
        m_wake.notify_one();
    }

    void wait_for_queued()
    {
        if (std::this_thread::get_id() == m_thread.get_id())
            return;
        std::unique_lock hold(m_lock);
        auto ticket = m_queued;
        m_idle.wait(hold, [&] { return m_done >= ticket; });
    }

    /// Runs what is queued, then ends the thread.
    void stop()
    {
        {
            std::lock_guard hold(m_lock);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            hold.unlock();
            job.run();
            hold.lock();
            if (job.awaited) {
                ++m_done;
                m_idle.notify_all();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    struct Job {
        std::function<void()> run;
        bool awaited;
    };
    std::deque<Job> m_jobs;
    // Counts of awaited jobs only: with jobs run in order, once `m_done`
    // reaches a count taken from `m_queued`, every awaited job queued
    // before is done.
    std::uint64_t m_queued = 0;
    std::uint64_t m_done = 0;
    bool m_stopping = false;
    std::thread m_thread;  // last, so it starts once the rest is ready
};

struct ProcessWorker {
    std::mutex lock;
    pid_t owner = 0;
    Worker* worker = nullptr;
    pid_t stops_at_exit = 0;  // the process that registered stop_at_exit
};

ProcessWorker& process_worker()
{
    static ProcessWorker current;
    return current;
}

void stop_at_exit()
{
    auto& current = process_worker();
    std::lock_guard hold(current.lock);
    if (current.worker && current.owner == getpid()) {
        current.worker->stop();
        delete current.worker;
        current.worker = nullptr;
    }
}

// A child made by fork inherits the parent's worker without its thread; it
// leaves that one alone (the parent runs its jobs) and starts its own,
// stopped at its exit before anything registered at exit earlier.
Worker& worker()
{
    auto& current = process_worker();
    std::lock_guard hold(current.lock);
    auto self = getpid();
    if (!current.worker || current.owner != self) {
        current.worker = new Worker();
        current.owner = self;
        if (current.stops_at_exit != self && std::atexit(stop_at_exit) == 0)
            current.stops_at_exit = self;
    }
    return *current.worker;
}

} // namespace

void run_in_background(std::function<void()> job)
{
    worker().push(std::move(job), true);
}

void start_in_background(std::function<void()> job)
{
    worker().push(std::move(job), false);
}

void wait_for_background_jobs()
{
    auto& current = process_worker();
    Worker* running = nullptr;
    {
        std::lock_guard hold(current.lock);
        if (current.worker && current.owner == getpid())
            running = current.worker;
    }
    if (running)
        running->wait_for_queued();
}

} // namespace brin::workspace

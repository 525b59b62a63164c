#include "support/background_priority.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int thread_nice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The work and the threads it starts run lowered; the caller, a pool
// thread that later runs commands the user waits for, keeps its priority.
TEST(BackgroundPriority, LowersTheWorkAndItsThreadsButNotTheCaller)
{
    int before = thread_nice();
    int inside = before;
    int started = before;
    bool ran = false;
    brin::support::run_at_background_priority([&] {
        ran = true;
        inside = thread_nice();
        std::thread([&] { started = thread_nice(); }).join();
    });
    EXPECT_TRUE(ran);
    EXPECT_GT(inside, before);
    EXPECT_EQ(started, inside);
    EXPECT_EQ(thread_nice(), before);
}

TEST(BackgroundPriority, AFailureOfTheWorkReachesTheCaller)
{
    EXPECT_THROW(brin::support::run_at_background_priority([] { throw std::runtime_error("failed"); }), std::runtime_error);
}

} // namespace

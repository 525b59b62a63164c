/*
 * Checks that background jobs run in the order they were queued, that a wait covers jobs from
 * run_in_background but not those from start_in_background, and that exit finishes what is still
 * queued. The first three tests give their jobs references to local variables, so they wait for
 * them before returning.
 */
#include "workspace/background_queue.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using brin::workspace::run_in_background;
using brin::workspace::start_in_background;
using brin::workspace::wait_for_background_jobs;

namespace {

TEST(BackgroundQueueTest, JobsRunInOrderAndAWaitCoversAllQueuedBeforeIt)
{
    std::mutex lock;
    std::vector<int> ran;
    for (int i = 0; i < 100; ++i)
        run_in_background([&, i] {
            std::lock_guard hold(lock);
            ran.push_back(i);
        });
    wait_for_background_jobs();
    std::lock_guard hold(lock);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(BackgroundQueueTest, AJobThatWaitsDoesNotWaitForItself)
{
    std::atomic<bool> finished = false;
    run_in_background([&] {
        // If this wait counted the job it is called from, neither could ever finish, and the test
        // would hang.
        wait_for_background_jobs();
        finished = true;
    });
    wait_for_background_jobs();
    EXPECT_TRUE(finished);
}

TEST(BackgroundQueueTest, AWaitLeavesOutStartedWork)
{
    std::promise<void> gate;
    std::atomic<bool> done = false;
    start_in_background([opened = gate.get_future().share(), &done] {
        opened.wait();
        done = true;
    });
    wait_for_background_jobs();
    EXPECT_FALSE(done) << "the started job is still held";
    gate.set_value();
    // The wait ignores started work, so an empty job is queued behind it. As jobs run in order,
    // waiting for this one means the started one has run as well.
    run_in_background([] {});
    wait_for_background_jobs();
    EXPECT_TRUE(done) << "it ran before the job queued after it";
}

// These are globals because std::atexit takes a plain function pointer, so its handlers can't
// capture the pipe ends.
int exit_gate = -1;
int exit_marks = -1;

// The child's first job holds the thread until exit has begun: a handler
// registered after the queue's own runs before it and opens the gate, one
// registered before the queue's runs after it and marks the end. The
// second job's mark must come before that end.
TEST(BackgroundQueueTest, ExitRunsWhatIsStillQueued)
{
    int gate[2], marks[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(marks), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(marks[0]);
        exit_gate = gate[1];
        exit_marks = marks[1];
        std::atexit([] {
            if (::write(exit_marks, "e", 1) != 1)
                _exit(2);
        });
        run_in_background([read_end = gate[0]] {
            char byte = 0;
            if (::read(read_end, &byte, 1) != 1)
                _exit(3);
        });
        run_in_background([] {
            if (::write(exit_marks, "m", 1) != 1)
                _exit(4);
        });
        std::atexit([] {
            if (::write(exit_gate, "g", 1) != 1)
                _exit(5);
        });
        std::exit(0);
    }
    // Without closing its own copy of the write end, the parent would never see the end of input,
    // and the read loop below would block for good after the child's exit.
    close(marks[1]);
    close(gate[0]);
    close(gate[1]);
    std::string seen;
    char byte = 0;
    while (::read(marks[0], &byte, 1) == 1)
        seen += byte;
    close(marks[0]);
    EXPECT_EQ(seen, "me") << "a job was still queued when the program ended";
    // Each failing step in the child has its own exit code, from 2 to 5, so the printed status
    // tells which one broke.
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace

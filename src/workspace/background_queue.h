#pragma once
// One long-lived thread per process for file work a caller does not wait
// for: jobs run one at a time, in the order they were queued. The thread
// starts with the first job; jobs still queued when the program exits run
// before it ends. A job must not wait for work queued after it, such as
// the flush of a PreparedReplacement: it would wait for ever.
//
//   run_in_background([folder] { remove_leftovers(folder); });
//   wait_for_background_jobs();  // before reading what the jobs change

#include <functional>

namespace brin::workspace {

void run_in_background(std::function<void()> job);

/// Queues `job` like run_in_background, but wait_for_background_jobs does
/// not wait for it: for work whose caller waits for its result itself,
/// such as a flush the caller overlaps with reads of its own.
void start_in_background(std::function<void()> job);

/// Returns once every job run_in_background queued before the call has
/// run. Called from a job it returns at once (that job would otherwise
/// wait for itself).
void wait_for_background_jobs();

} // namespace brin::workspace

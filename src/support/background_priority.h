#pragma once
// Work the user did not ask for (warming an index ahead of need) runs at a
// lower CPU and disk priority than everything else, so that saves and the
// commands the user waits for go first. A process may lower a thread's
// priority but not raise it back, so the work gets a thread of its own;
// threads it starts inherit the lowered priority.
//
//   run_at_background_priority([&] { build_something(); });

#include <functional>

namespace brin::support {

/// Runs `work` on a new thread of lowered priority and returns once it ends.
void run_at_background_priority(const std::function<void()>& work);

} // namespace brin::support

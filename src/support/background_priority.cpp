#include "support/background_priority.h"

#include <exception>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace brin::support {

namespace {

// From the kernel's ioprio interface, which glibc does not wrap.
constexpr int io_priority_who_thread = 1;
constexpr int io_priority_class_shift = 13;
constexpr int io_priority_class_best_effort = 2;
constexpr int io_priority_lowest_level = 7;
constexpr int background_nice = 10;

} // namespace

void run_at_background_priority(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::thread worker([&work, &failure] {
        // Either may be refused (a sandbox without the calls); the work
        // then runs at the usual priority.
        auto self = gettid();
        static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(self), background_nice));
        static_cast<void>(syscall(SYS_ioprio_set, io_priority_who_thread, self,
            (io_priority_class_best_effort << io_priority_class_shift) | io_priority_lowest_level));
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace brin::support

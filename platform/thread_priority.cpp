#include "thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

int CurrentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

std::optional<int> NicenessForPriority(int priority) {
    switch (priority) {
        case -15: return 19;   // idle
        case -2: return 10;    // lowest
        case -1: return 5;     // below normal
        case 0: return 0;      // normal
        case 1: return -5;     // above normal
        case 2: return -10;    // highest
        case 15: return -20;   // time critical
        default: return std::nullopt;
    }
}

bool SetThreadPriority(int threadId, int priority) {
    const auto nice = NicenessForPriority(priority);
    if (!nice || threadId <= 0) return false;
    // On Linux PRIO_PROCESS with a thread id sets that one thread's niceness.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), *nice) == 0;
}

}  // namespace platform

/*
 * Keeps the number of busy workers in one atomic counter that threads can raise without a lock,
 * and finds how many processors the process may use.
 */
#include "spare_workers.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace converter {

unsigned SpareWorkers::Take(unsigned most) {
    unsigned busy = busy_.load();
    for (;;) {
        const unsigned idle = busy < total_ ? total_ - busy : 0;
        const unsigned take = std::min(idle, most);
        if (take == 0) return 0;
        // On failure the exchange reloads busy, and the share is worked out afresh. With 8 in
        // total, 5 busy and 4 wanted, it takes 3.
        if (busy_.compare_exchange_weak(busy, busy + take)) return take;
    }
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace converter

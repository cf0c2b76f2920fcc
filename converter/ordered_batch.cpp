/*
 * Worker threads claim file indexes from a shared counter, convert them without holding the lock
 * and put each outcome in the slot of its index. The calling thread walks the slots in order,
 * reports each one once it is filled, and runs the idle hook between waits. A failure can set a
 * stop flag that keeps workers from claiming more, after which the caller reports what had
 * started, joins the threads and counts the rest.
 */
#include "ordered_batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace converter {

namespace {

// What the workers and the reporting thread share, under one lock.
struct SharedState {
    std::mutex lock;
    std::condition_variable changed;
    // An empty slot means that the file is not finished. The size is set before any worker starts
    // and does not change, so it also serves as the file count.
    std::vector<std::optional<FileOutcome>> done;
    std::size_t started = 0;
    bool stopped = false;
};

void Work(SharedState& state, const OrderedBatchOptions& options,
          const std::function<FileOutcome(std::size_t)>& convert) {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock guard(state.lock);
            if (state.stopped || state.started == state.done.size()) {
                guard.unlock();
                if (options.workerLeft) options.workerLeft();
                return;
            }
            index = state.started++;
        }
        FileOutcome outcome = convert(index);
        {
            std::lock_guard guard(state.lock);
            if (!outcome.Converted() && !options.keepGoing) state.stopped = true;
            state.done[index] = std::move(outcome);
        }
        state.changed.notify_all();
    }
}

}  // namespace

OrderedBatchCounts RunOrderedBatch(std::size_t count, const OrderedBatchOptions& options,
                                   const std::function<FileOutcome(std::size_t)>& convert,
                                   const std::function<void(std::size_t, const FileOutcome&)>& report,
                                   const std::function<void()>& idle, int idlePeriodMs) {
    SharedState state;
    state.done.resize(count);
    std::vector<std::thread> workers;
    // Zero jobs still gives one thread, and there are no more threads than files: 8 jobs for 3
    // files start 3, and an empty batch starts none.
    const std::size_t jobs = std::min<std::size_t>(std::max(options.jobs, 1u), count);
    for (std::size_t i = 0; i < jobs; ++i) workers.emplace_back(Work, std::ref(state), std::cref(options), std::cref(convert));

    OrderedBatchCounts counts;
    std::size_t reported = 0;
    const auto idlePeriod = std::chrono::milliseconds(idlePeriodMs);
    auto lastIdle = std::chrono::steady_clock::now();
    std::unique_lock guard(state.lock);
    while (reported < count) {
        if (idle && std::chrono::steady_clock::now() - lastIdle >= idlePeriod) {
            // The hook and the report below run unlocked, so that workers can claim files and
            // store outcomes meanwhile.
            guard.unlock();
            idle();
            lastIdle = std::chrono::steady_clock::now();
            guard.lock();
        }
        if (state.done[reported]) {
            const FileOutcome outcome = std::move(*state.done[reported]);
            guard.unlock();
            report(reported, outcome);
            ++(outcome.Converted() ? counts.converted : counts.failed);
            guard.lock();
            ++reported;
            continue;
        }
        // Every file that started is reported and no other will start.
        if (state.stopped && reported >= state.started) break;
        state.changed.wait_for(guard, idlePeriod);
    }
    guard.unlock();
    for (auto& worker : workers) worker.join();
    counts.notStarted = count - reported;
    return counts;
}

}  // namespace converter

/*
 * Arm files a timer in a map and wakes the thread, whose loop in Run waits for the earliest due
 * entry, takes it out and calls it. One mutex guards the map and running_, and one condition
 * variable serves all waiters, so whoever wakes checks the state again. While a function runs, its
 * id stands in running_, which is how Kill knows to wait.
 */
#include "oneshot_timer.h"

#include <algorithm>
#include <system_error>

namespace platform {

OneShotTimers::~OneShotTimers() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        armed_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

TimerId OneShotTimers::Arm(std::chrono::milliseconds delay, Function function) {
    if (delay < kMinTimerDelay || !function) return 0;
    std::lock_guard lock(mutex_);
    if (ending_) return 0;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return 0;
        }
    }
    // The counter wraps round after 2^32 steps, so 0, the running id and armed ids are skipped;
    // otherwise a Kill meant for one timer could hit another.
    do {
        ++nextId_;
    } while (nextId_ == 0 || nextId_ == running_ || armed_.count(nextId_) != 0);
    armed_[nextId_] = {std::chrono::steady_clock::now() + delay, std::move(function)};
    cv_.notify_all();
    return nextId_;
}

bool OneShotTimers::Kill(TimerId id) {
    std::unique_lock lock(mutex_);
    if (armed_.erase(id) != 0) {
        cv_.notify_all();
        return true;
    }
    // On the timer thread this wait would never end, since only Run clears running_.
    if (id != 0 && std::this_thread::get_id() != thread_.get_id()) {
        cv_.wait(lock, [&] { return running_ != id; });
    }
    return false;
}

void OneShotTimers::Run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (armed_.empty()) {
            cv_.wait(lock);
            continue;
        }
        const auto next = std::min_element(armed_.begin(), armed_.end(),
                                           [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        const auto due = next->second.due;  // a copy: a Kill may erase the timer while this waits
        if (std::chrono::steady_clock::now() < due) {
            cv_.wait_until(lock, due);
            continue;  // the earliest timer may have changed meanwhile
        }
        running_ = next->first;
        Function function = std::move(next->second.function);
        armed_.erase(next);
        // Released for the call, because Arm and Kill take the mutex and the function may use
        // both.
        lock.unlock();
        function();
        function = nullptr;  // what it holds goes before a waiting Kill returns
        lock.lock();
        running_ = 0;
        cv_.notify_all();
    }
}

}  // namespace platform

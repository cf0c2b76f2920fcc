// One-shot timers on a thread of their own: each armed timer calls its
// function once, after its delay, on that thread, then counts as gone. A
// function may arm the next timer itself.
//
// Kill disarms a timer; when the timer's function is running, Kill waits
// for it to return, unless it is called from that function (the timer
// thread never waits for itself). Destroying the object disarms every timer,
// waits for a running function and ends the thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

using TimerId = std::uint32_t;  // 0: no timer
inline constexpr std::chrono::milliseconds kMinTimerDelay{1};

class OneShotTimers {
public:
    using Function = std::function<void()>;

    OneShotTimers() = default;
    ~OneShotTimers();
    OneShotTimers(const OneShotTimers&) = delete;
    OneShotTimers& operator=(const OneShotTimers&) = delete;

    // 0 when delay is below kMinTimerDelay or the thread cannot be started
    // (it starts with the first timer).
    TimerId Arm(std::chrono::milliseconds delay, Function function);
    // True when the timer was armed and now never fires.
    bool Kill(TimerId id);

private:
    struct Armed {
        std::chrono::steady_clock::time_point due;
        Function function;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<TimerId, Armed> armed_;
    TimerId nextId_ = 0;
    TimerId running_ = 0;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace platform

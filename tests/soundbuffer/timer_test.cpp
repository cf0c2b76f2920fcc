// One-shot timers: each fires once after its delay on the timers' own
// thread; a kill before that disarms it, a kill while it runs waits for it
// (except from inside it), and the end of the timers waits for a running one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "event.h"
#include "oneshot_timer.h"

namespace soundbuffer_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::OneShotTimers;

// What a timer's function uses is declared before the timers, so that it
// outlives their thread.

TEST(OneShotTimers, FiresOnceAfterItsDelayOnItsOwnThread) {
    std::atomic<int> fired{0};
    std::thread::id where;
    platform::Event done;
    OneShotTimers timers;
    const auto armed = Clock::now();
    Clock::time_point at;
    ASSERT_NE(timers.Arm(60ms, [&] {
        where = std::this_thread::get_id();
        at = Clock::now();
        ++fired;
        done.Set();
    }), 0u);
    ASSERT_TRUE(done.WaitFor(5s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_GE(at - armed, 60ms);
}

TEST(OneShotTimers, ADelayBelowOneMillisecondIsRefused) {
    OneShotTimers timers;
    EXPECT_EQ(timers.Arm(0ms, [] {}), 0u);
    EXPECT_EQ(timers.Arm(-5ms, [] {}), 0u);
}

TEST(OneShotTimers, AKillBeforeItFiresDisarmsIt) {
    std::atomic<bool> fired{false};
    OneShotTimers timers;
    const auto id = timers.Arm(50ms, [&] { fired = true; });
    EXPECT_TRUE(timers.Kill(id));
    EXPECT_FALSE(timers.Kill(id));
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(fired.load());
}

TEST(OneShotTimers, AKillWhileItRunsWaitsForItToReturn) {
    platform::Event started;
    std::atomic<bool> finished{false};
    OneShotTimers timers;
    const auto id = timers.Arm(1ms, [&] {
        started.Set();
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    ASSERT_TRUE(started.WaitFor(5s));
    EXPECT_FALSE(timers.Kill(id));
    EXPECT_TRUE(finished.load());
}

// As a feed does: each tick kills its own (spent) timer and arms the next.
TEST(OneShotTimers, ATimerRearmsItselfAndKillsFromInsideWithoutWaiting) {
    std::atomic<int> ticks{0};
    std::atomic<platform::TimerId> current{0};
    platform::Event done;
    std::function<void()> tick;
    OneShotTimers timers;
    tick = [&] {
        timers.Kill(current.load());
        if (++ticks == 5) return done.Set();
        current = timers.Arm(2ms, tick);
    };
    current = timers.Arm(2ms, tick);
    ASSERT_TRUE(done.WaitFor(5s));
    EXPECT_EQ(ticks.load(), 5);
}

TEST(OneShotTimers, TheirEndWaitsForARunningOneAndDropsTheArmed) {
    std::atomic<bool> finished{false};
    std::atomic<bool> laterFired{false};
    platform::Event started;
    {
        OneShotTimers timers;
        timers.Arm(1ms, [&] {
            started.Set();
            std::this_thread::sleep_for(150ms);
            finished = true;
        });
        timers.Arm(400ms, [&] { laterFired = true; });
        ASSERT_TRUE(started.WaitFor(5s));
    }
    EXPECT_TRUE(finished.load());
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(laterFired.load());
}

}  // namespace
}  // namespace soundbuffer_test

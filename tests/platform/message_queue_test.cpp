// The per-thread message queue: order, peek without removing, posting across
// threads, posting to a thread without a queue, dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "message_queue.h"
#include "thread_priority.h"

using platform::ThreadMessage;

namespace {

// Exercises a message queue that belongs to a thread and is addressed by the thread's id. The
// tests run on one thread and share its queue, so those that count messages first empty it with
// this helper, which takes until nothing is left. Messages then come from the test itself or from
// helper threads, and are looked at by peeking, taking or waiting. Helper threads are joined
// before their results are read. Dispatch is tested apart from the queue: the message is handed
// straight to the handler.
std::vector<ThreadMessage> TakeAll() {
    std::vector<ThreadMessage> taken;
    for (ThreadMessage m; platform::TakeThreadMessage(m);) taken.push_back(m);
    return taken;
}

TEST(MessageQueue, PeekLeavesTheMessageAndTakeKeepsPostingOrder) {
    const int self = platform::EnsureMessageQueue();
    EXPECT_EQ(self, platform::CurrentThreadId());
    TakeAll();
    ThreadMessage m;
    // An empty queue makes peek return false at once instead of waiting.
    EXPECT_FALSE(platform::PeekThreadMessage(m));
    // Posts (0x401, 1, 10), (0x402, 2, 20) and (0x403, 3, 30), so each field shows a swapped or
    // damaged message.
    for (std::uint32_t i = 1; i <= 3; ++i) ASSERT_TRUE(platform::PostThreadMessage(self, {0x400 + i, i, i * 10}));

    ASSERT_TRUE(platform::PeekThreadMessage(m));
    EXPECT_EQ(m.message, 0x401u);
    ASSERT_TRUE(platform::PeekThreadMessage(m));
    EXPECT_EQ(m.message, 0x401u) << "peek removed the message";
    const auto taken = TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i].message, 0x401u + i);
        EXPECT_EQ(taken[i].param1, i + 1);
        EXPECT_EQ(taken[i].param2, (i + 1) * 10);
    }
    EXPECT_FALSE(platform::TakeThreadMessage(m));
}

TEST(MessageQueue, PostingNeedsALiveQueue) {
    // Written by the thread and read after join, which makes the plain int safe to share.
    int id = 0;
    std::atomic<bool> hadQueue{false};
    std::thread([&] {
        id = platform::CurrentThreadId();
        // Having an id is not enough: posting to oneself fails until EnsureMessageQueue has run.
        hadQueue = platform::PostThreadMessage(id, {1, 0, 0});  // no queue yet
        platform::EnsureMessageQueue();
        EXPECT_TRUE(platform::PostThreadMessage(id, {1, 0, 0}));
    }).join();
    EXPECT_FALSE(hadQueue.load());
    // The thread has ended: its queue is gone and a late notice fails.
    EXPECT_FALSE(platform::HasMessageQueue(id));
    EXPECT_FALSE(platform::PostThreadMessage(id, {1, 0, 0}));
}

TEST(MessageQueue, MessagesFromManyThreadsAllArriveInEachSendersOrder) {
    const int self = platform::EnsureMessageQueue();
    TakeAll();
    // The message field carries the sender's index and param1 its running number, so 2000 messages
    // can be sorted out again on arrival.
    constexpr std::uint32_t kSenders = 4, kEach = 500;
    std::vector<std::thread> senders;
    for (std::uint32_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([=] {
            for (std::uint32_t i = 0; i < kEach; ++i) platform::PostThreadMessage(self, {s, i, 0});
        });
    }
    // TakeAll stops at the first empty moment, so the senders must be finished before it runs.
    for (auto& t : senders) t.join();
    // next[s] is the number expected next from sender s. Senders may interleave freely: (0,0),
    // (2,0), (0,1) passes, while (0,1) ahead of (0,0) fails.
    std::vector<std::uint32_t> next(kSenders, 0);
    for (const auto& m : TakeAll()) {
        // Keeps a damaged message from indexing past the end of next.
        ASSERT_LT(m.message, kSenders);
        EXPECT_EQ(m.param1, next[m.message]++);
    }
    // A lost message at the end of a sender's run leaves no gap in the numbers; it shows only in
    // this count.
    for (auto n : next) EXPECT_EQ(n, kEach);
}

TEST(MessageQueue, WaitEndsWithAPostOrWithItsTimeout) {
    const int self = platform::EnsureMessageQueue();
    TakeAll();
    EXPECT_FALSE(platform::WaitThreadMessage(std::chrono::milliseconds(20)));
    std::thread poster([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        platform::PostThreadMessage(self, {0x3BD, 1, 2});
    });
    // The post comes after about 30 ms; the 30 seconds are only the bound for a post that does not
    // arrive.
    EXPECT_TRUE(platform::WaitThreadMessage(std::chrono::seconds(30)));
    poster.join();
    ThreadMessage m;
    EXPECT_TRUE(platform::PeekThreadMessage(m)) << "waiting removed the message";
    EXPECT_EQ(TakeAll().size(), 1u);
    // A thread without a queue does not wait for a message that cannot come.
    bool waited = true;
    std::thread([&] { waited = platform::WaitThreadMessage(std::chrono::seconds(30)); }).join();
    EXPECT_FALSE(waited);
}

TEST(MessageQueue, DispatchCallsTheThreadsHandlerAndDropsTheRest) {
    platform::EnsureMessageQueue();
    std::vector<std::uintptr_t> seen;
    // The handler holds a reference to seen, so it must be removed before the test returns.
    platform::SetThreadMessageHandler(0x500, [&](const ThreadMessage& m) { seen.push_back(m.param1); });
    platform::DispatchThreadMessage({0x500, 7, 0});
    platform::DispatchThreadMessage({0x501, 8, 0});  // nobody handles it
    // Handlers belong to the thread that set them. The join comes before seen is read, and a 9 in
    // it would mean the handler ran for the other thread.
    std::thread([] { platform::DispatchThreadMessage({0x500, 9, 0}); }).join();  // other thread, other handlers
    EXPECT_EQ(seen, std::vector<std::uintptr_t>{7});
    // A null handler unregisters the message, so the 10 dispatched next is dropped.
    platform::SetThreadMessageHandler(0x500, nullptr);
    platform::DispatchThreadMessage({0x500, 10, 0});
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace

// Per-thread message queues: another thread posts small messages to a thread
// by its id; the owning thread peeks, takes and dispatches them. The wave-out
// devices deliver their block-done notices this way.
//
// A thread owns a queue from its first EnsureMessageQueue until it ends;
// posting to a thread without one fails. Every call but PostThreadMessage
// works on the calling thread's own queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

struct ThreadMessage {
    std::uint32_t message = 0;
    std::uintptr_t param1 = 0;
    std::uintptr_t param2 = 0;
};

// Creates the calling thread's queue if it has none; returns the thread id
// that PostThreadMessage takes (the same id as CurrentThreadId).
int EnsureMessageQueue();
bool HasMessageQueue(int threadId);

// False when threadId owns no queue (never created, or the thread ended).
bool PostThreadMessage(int threadId, const ThreadMessage& message);

// The next message of the calling thread's queue without removing it; false
// when there is none (or the thread has no queue).
bool PeekThreadMessage(ThreadMessage& message);
// Removes and returns the next message; false when there is none.
bool TakeThreadMessage(ThreadMessage& message);
// Waits until the calling thread's queue holds a message or timeout passed;
// true when a message is waiting. Returns at once without a queue.
bool WaitThreadMessage(std::chrono::milliseconds timeout);

// Dispatch hands a message to the handler the calling thread registered for
// its number; a message without a handler is dropped. Handlers are per thread.
using ThreadMessageHandler = std::function<void(const ThreadMessage&)>;
void SetThreadMessageHandler(std::uint32_t message, ThreadMessageHandler handler);
void DispatchThreadMessage(const ThreadMessage& message);

}  // namespace platform

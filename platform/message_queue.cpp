#include "message_queue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "thread_priority.h"

namespace platform {

namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<ThreadMessage> messages;
};

// Thread id -> queue, for posting from other threads. A queue leaves the
// registry when its thread ends, so a late post fails instead of landing in
// a queue nobody reads.
class Registry {
public:
    void Add(int id, std::shared_ptr<Queue> queue) {
        std::lock_guard lock(mutex_);
        queues_[id] = std::move(queue);
    }
    void Remove(int id, const Queue* queue) {
        std::lock_guard lock(mutex_);
        const auto it = queues_.find(id);
        if (it != queues_.end() && it->second.get() == queue) queues_.erase(it);
    }
    std::shared_ptr<Queue> Find(int id) {
        std::lock_guard lock(mutex_);
        const auto it = queues_.find(id);
        return it != queues_.end() ? it->second : nullptr;
    }

private:
    std::mutex mutex_;
    std::map<int, std::shared_ptr<Queue>> queues_;
};

// Freed when the library is unloaded or the program ends, so that a host
// that loads a module per file does not keep one per load. A thread that
// ends after that (past the end of the program) finds it gone and has
// nothing to remove; the flag, trivially destructible, stays readable.
std::atomic<bool> registryGone{false};

struct RegistryHolder {
    Registry registry;
    ~RegistryHolder() { registryGone.store(true); }
};

Registry* TheRegistry() {
    static RegistryHolder holder;
    return registryGone.load() ? nullptr : &holder.registry;
}

struct ThreadState {
    int id = 0;
    std::shared_ptr<Queue> queue;
    std::map<std::uint32_t, ThreadMessageHandler> handlers;
    ~ThreadState() {
        if (!queue) return;
        if (Registry* registry = TheRegistry()) registry->Remove(id, queue.get());
    }
};

thread_local ThreadState tls;

}  // namespace

int EnsureMessageQueue() {
    if (!tls.queue) {
        tls.id = CurrentThreadId();
        tls.queue = std::make_shared<Queue>();
        if (Registry* registry = TheRegistry()) registry->Add(tls.id, tls.queue);
    }
    return tls.id;
}

namespace {

std::shared_ptr<Queue> FindQueue(int threadId) {
    Registry* registry = TheRegistry();
    return registry != nullptr ? registry->Find(threadId) : nullptr;
}

}  // namespace

bool HasMessageQueue(int threadId) { return FindQueue(threadId) != nullptr; }

bool PostThreadMessage(int threadId, const ThreadMessage& message) {
    const auto queue = FindQueue(threadId);
    if (!queue) return false;
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(message);
    }
    queue->posted.notify_all();
    return true;
}

namespace {

bool NextMessage(ThreadMessage& message, bool remove) {
    if (!tls.queue) return false;
    std::lock_guard lock(tls.queue->mutex);
    if (tls.queue->messages.empty()) return false;
    message = tls.queue->messages.front();
    if (remove) tls.queue->messages.pop_front();
    return true;
}

}  // namespace

bool PeekThreadMessage(ThreadMessage& message) { return NextMessage(message, false); }
bool TakeThreadMessage(ThreadMessage& message) { return NextMessage(message, true); }

bool WaitThreadMessage(std::chrono::milliseconds timeout) {
    if (!tls.queue) return false;
    std::unique_lock lock(tls.queue->mutex);
    return tls.queue->posted.wait_for(lock, timeout, [] { return !tls.queue->messages.empty(); });
}

void SetThreadMessageHandler(std::uint32_t message, ThreadMessageHandler handler) {
    if (handler) {
        tls.handlers[message] = std::move(handler);
    } else {
        tls.handlers.erase(message);
    }
}

void DispatchThreadMessage(const ThreadMessage& message) {
    const auto it = tls.handlers.find(message.message);
    if (it != tls.handlers.end()) it->second(message);
}

}  // namespace platform

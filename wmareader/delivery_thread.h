// The reader's delivery: a thread that takes PCM blocks from the decoder and
// hands them to the callback, then one status: the end of the stream, or a
// failure (kInvalidData for a file whose data is damaged, or ends before
// the length its header states).
//
// Start, Stop and Finished run on the caller's thread (one at a time); Stop
// may also run on the delivery thread itself, inside a callback, where it
// only asks the loop to end after that callback.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "media_decoder.h"
#include "wma_reader.h"

namespace wmareader {

// Largest block handed over at once: one decoded frame, split when larger.
inline constexpr std::size_t kMaxBlockBytes = 16384;

class DeliveryThread {
public:
    // An end of the data before earliestEndFrame counts as the file cut short.
    DeliveryThread(ffmedia::MediaDecoder& decoder, wma::ReaderCallback& callback, std::uint64_t earliestEndFrame = 0)
        : decoder_(decoder), callback_(callback), earliestEndFrame_(earliestEndFrame) {}
    ~DeliveryThread() { Stop(); }
    DeliveryThread(const DeliveryThread&) = delete;
    DeliveryThread& operator=(const DeliveryThread&) = delete;

    // False when a delivery is still running or no thread can be made.
    bool Start();
    // No callback after it returns (on the delivery thread: after the current one).
    void Stop();
    // No delivery running (never started, stopped, or ended on its own);
    // a thread that ends is waited for. False on the delivery thread.
    bool Idle();
    bool OnDeliveryThread() const { return std::this_thread::get_id() == threadId_.load(); }
    // Lets the thread run out alone (from atExit, which then frees the owner).
    void Detach();
    // Runs last on the delivery thread once it has made its last callback;
    // set before Start.
    std::function<void()> atExit;

private:
    void Run();

    ffmedia::MediaDecoder& decoder_;
    wma::ReaderCallback& callback_;
    const std::uint64_t earliestEndFrame_;
    std::mutex threadMutex_;  // Start's assignment against the thread's own Detach
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> stop_{false};
    std::atomic<bool> lastCall_{false};  // no block comes any more
    std::atomic<bool> finished_{true};
};

}  // namespace wmareader

// The playback thread shared by the modules: opens the output, moves blocks
// from a StreamSource to the output driver, serves seek, pause and stop
// requests, and on its way out drains or resets and closes the output,
// rewinds the input and stores the final player mode.
//
// The caller's thread talks to it only through atomics (pause and stop
// requests, mode) and the seek channel; every wait ends when the thread ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "event.h"
#include "output_driver.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace dmkit {

inline constexpr std::uint32_t kMaxReadBlock = 16384;
inline constexpr std::chrono::milliseconds kPausePoll{77};

// One seek request at a time, handed from the caller to the thread. A
// request waits until the thread served it or ended.
class SeekChannel {
public:
    void Open();
    void Close();                                // fails a pending request, refuses new ones
    bool CloseUnlessPending();                   // false (still open) when a request waits
    bool Request(std::uint32_t ms);              // caller: true when the thread moved
    std::optional<std::uint32_t> Pending();      // thread: tested without waiting
    void Complete(bool ok);                      // thread

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool closed_ = true;
    bool pending_ = false;
    bool served_ = false;
    bool ok_ = false;
    std::uint32_t target_ = 0;
};

class PlaybackEngine {
public:
    PlaybackEngine(StreamSettings& settings, std::atomic<std::int32_t>& mode,
                   std::atomic<std::int32_t>& lastError, outdrv::OutputDriver& driver);
    ~PlaybackEngine();

    // Starts the thread and waits until the output is open. False with the
    // last error set (errInternal, errOutput) and no thread left running.
    bool Start(StreamSource& source);
    // After a successful Start and once pmPlaying is stored: lets the thread
    // store its final mode.
    void ModeStored();
    void RequestPause(bool pause);
    // Asks the thread to stop and waits for its end.
    void Stop();
    // Waits for a thread that ends (or ended) on its own.
    void Join();
    bool Seek(std::uint32_t ms);
    bool SetPriority(std::int32_t priority);
    bool HasThread() const { return thread_.joinable(); }
    // The playback has reached its end and rewinds the input; the final mode follows.
    bool Ending() const { return ending_.load(); }

private:
    void Run(StreamSource& source);
    // False when a failure ended the delivery.
    bool DeliverUntilEnd(StreamSource& source, bool fromStartLimit);
    void Deliver(StreamSource& source);
    bool ServeSeek(StreamSource& source);  // true when a request moved the stream
    bool SeeksDuringDrain() const;
    bool MoveToStartLimit(StreamSource& source);  // false: nothing to deliver
    void Wait();  // one interruptible poll period

    StreamSettings& settings_;
    std::atomic<std::int32_t>& mode_;
    std::atomic<std::int32_t>& lastError_;
    outdrv::OutputDriver& driver_;

    std::thread thread_;
    std::atomic<bool> pauseRequest_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<int> threadId_{0};
    std::uint32_t startLimit_ = 0;  // playback thread only
    SeekChannel seeks_;
    platform::Event started_;
    platform::Event modeStored_;
    platform::Event wake_;
    std::atomic<bool> openFailed_{false};
    std::atomic<bool> ending_{false};
};

}  // namespace dmkit

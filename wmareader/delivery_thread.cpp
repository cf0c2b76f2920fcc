/*
 * Runs the thread that pulls blocks from the decoder and pushes them to the callback until the
 * data ends, something fails or a stop is asked for. The atomics stop_, lastCall_ and finished_
 * carry its state to the calling thread, and threadId_ tells whether a call comes from inside a
 * callback.
 */
#include "delivery_thread.h"

#include <system_error>

#include "media_error.h"
#include "sample_time.h"

namespace wmareader {

bool DeliveryThread::Start() {
    if (!Idle()) return false;
    // Reset before the thread exists, since a quick Run could otherwise have its finished_
    // overwritten.
    stop_.store(false);
    lastCall_.store(false);
    finished_.store(false);
    try {
        std::lock_guard lock(threadMutex_);
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No Run will set this, and without it Idle would refuse each later Start.
        finished_.store(true);
        return false;
    }
    return true;
}

void DeliveryThread::Stop() {
    stop_.store(true);
    if (OnDeliveryThread()) return;  // the loop ends once the callback returns
    if (thread_.joinable()) thread_.join();
}

bool DeliveryThread::Idle() {
    if (OnDeliveryThread()) return false;
    // A delivery asked to stop, or past its last block, ends by itself soon:
    // wait for it rather than refuse.
    if (!finished_.load() && !stop_.load() && !lastCall_.load()) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

void DeliveryThread::Detach() {
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable()) thread_.detach();
}

void DeliveryThread::Run() {
    threadId_.store(std::this_thread::get_id());
    const std::uint32_t rate = decoder_.info().pcm.rate;
    for (;;) {
        if (stop_.load()) break;
        std::int32_t status = wma::kStatusEndOfStream;
        wma::HResult result = wma::kOk;
        try {
            // Taken before NextBlock moves the decoder on, so it is the time of the block's first
            // frame.
            const std::uint32_t timeMs = platform::MsAtFrame(decoder_.frame(), rate);
            const auto block = decoder_.NextBlock(kMaxBlockBytes);
            if (!block.empty()) {
                result = callback_.HandleSample(block.data(), static_cast<std::uint32_t>(block.size()), timeMs);
                if (result >= 0) continue;
                status = wma::kStatusFailed;  // the caller refused the block
            } else if (decoder_.frame() < earliestEndFrame_) {
                status = wma::kStatusFailed;
                result = wma::kInvalidData;
            }
        } catch (const ffmedia::MediaError&) {
            status = wma::kStatusFailed;
            result = wma::kInvalidData;
        } catch (const std::bad_alloc&) {
            status = wma::kStatusFailed;
            result = wma::kOutOfMemory;
        }
        // Set before the status goes out, so that Idle on another thread waits for this thread
        // during HandleStatus.
        lastCall_.store(true);
        if (!stop_.load()) callback_.HandleStatus(status, result, nullptr);
        break;
    }
    threadId_.store(std::thread::id());
    finished_.store(true);
    // Has to be last: atExit may delete the owner, and this object with it.
    if (atExit) atExit();
}

}  // namespace wmareader

// omMMSystem: blocks go to a wave-out device, at most BufferCount at a time.
// The device posts a notice per played block to the playback thread's
// message queue (or, with DeviceNotices::ToFunction, hands it to a function
// that keeps it for whichever thread drives the output next);
// ReclaimPlayedBuffers takes them there and frees the blocks. Waits poll
// every 77 ms, end sooner when a notice arrives, and end when the driver is
// cut off (a stop). The volume of the device is set and read through the open
// device, or through a device opened just for that.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "output_backend.h"
#include "waveout.h"

namespace outdrv {

inline constexpr std::chrono::milliseconds kWaveOutPoll{77};

// The device the running wave-out output has open, for the volume calls that
// arrive on the caller's thread while the playback thread may be closing it.
class OpenWaveOut {
public:
    void Set(platform::WaveOut* device);
    // Runs use(device) under the lock; false without calling it when no
    // device is open.
    template <class Use>
    bool With(Use use) {
        std::lock_guard lock(mutex_);
        if (device_ == nullptr) return false;
        use(*device_);
        return true;
    }

private:
    std::mutex mutex_;
    platform::WaveOut* device_ = nullptr;
};

class WaveOutOutput final : public OutputBackend {
public:
    // Opens the device of DeviceNumber at the stream's own format, with the
    // notices going to the calling (playback) thread; resets it and waits 77 ms.
    WaveOutOutput(OutputDriver& driver, OpenWaveOut& shared);
    ~WaveOutOutput() override;

    // Waits for a free slot, then queues a copy of the block; drops it when
    // a seek or a stop starts meanwhile.
    void Write(const std::uint8_t* block, std::uint32_t size) override;
    void Drain() override;
    void Close() noexcept override;
    void ReclaimPlayedBuffers() override;
    // Cuts off every queued block and takes it back.
    void Reset() override;

private:
    struct Block {
        platform::WaveHeader header;
        std::vector<std::uint8_t> bytes;
    };
    // False when it gave up for a stop, or for a seek when it waits for
    // room to write (a drain for a seek plays everything out).
    bool WaitForInFlightBelow(std::uint32_t limit, bool forWrite);
    void PollPause();
    void TakeBack(const platform::WaveHeader* header);

    OpenWaveOut& shared_;
    std::map<const platform::WaveHeader*, std::unique_ptr<Block>> blocks_;  // handed to the device
    std::uint32_t inFlight_ = 0;
    // DeviceNotices::ToFunction: played headers the device told of.
    const bool noticesByFunction_;
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    std::vector<const platform::WaveHeader*> done_;
    std::unique_ptr<platform::WaveOut> device_;  // destroyed before the blocks it may hold and the notices
};

// The volume operations for omMMSystem, on the caller's thread.
bool WaveOutCanSetVolume(const dmkit::StreamSettings& settings, bool& leftRight);
// Through the open device when there is one, else through a device opened
// just for this; setFailed tells a failure to set through such a short open.
bool WaveOutSetVolume(OpenWaveOut& open, const dmkit::StreamSettings& settings, std::uint32_t volume,
                      bool& setFailed);
bool WaveOutGetVolume(OpenWaveOut& open, const dmkit::StreamSettings& settings, std::uint32_t& volume);

}  // namespace outdrv

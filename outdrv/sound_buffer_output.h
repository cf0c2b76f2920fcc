// omDirectSound: a looping sound buffer of BufferCount × BufferSize bytes
// rounded down to whole frames (the ring is heard round and round, and a
// part frame at its end would shift every sample after it), fed from a
// staging buffer of the same size by a one-shot timer that re-arms itself
// every feed period. The playback thread appends blocks to
// the staging buffer (waiting, 50 ms at a time, for room); each tick copies
// from it into the part of the sound buffer that the play position has just
// passed, and writes silence there when it is empty, so the sound buffer
// always plays and a block is heard about one buffer length after its tick.
//
// Threads: Write, Drain and Close run on the playback thread, the ticks on
// the timer's thread; stagingLock guards the staging buffer, the write
// offset and each lock of the sound buffer. A failed tick stops the feed and
// ends both waits of the playback thread with errOutput.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "event.h"
#include "oneshot_timer.h"
#include "output_backend.h"
#include "sound_buffer.h"
#include "sound_buffer_volume.h"

namespace outdrv {

inline constexpr std::chrono::milliseconds kStagingWait{50};
// Feed periods are raised to this, so that the re-arm delay (one less) is a
// real delay and a tiny buffer does not keep the timer thread spinning.
inline constexpr std::chrono::milliseconds kMinFeedPeriod{10};

// The shortest buffer, in playing time: two of the shortest feed periods, so
// that a tick a little late still finds the play position short of the
// bytes it has not yet replaced.
inline constexpr std::chrono::milliseconds kMinBufferTime = 2 * kMinFeedPeriod;

// The feed timer's period for the stream: ((Bits × BufferSize) / 8) × 1000
// / SampleRate / Channels in unsigned 32-bit arithmetic, each division
// truncating (for 16-bit samples four times the playing time of a block),
// at most half the sound buffer's playing time, so that the play position
// never laps the feed (24- and 32-bit samples would), and at least
// kMinFeedPeriod. Settings of a playable format and positive buffer sizes.
std::chrono::milliseconds FeedPeriod(const dmkit::StreamSettings& settings);

class SoundBufferOutput final : public OutputBackend {
public:
    // Needs a window (DmSetWindow), a playable format and buffer settings
    // that give at least kMinBufferTime of it; plays nothing until the first
    // block.
    SoundBufferOutput(OutputDriver& driver, OpenSoundBuffer& shared);
    ~SoundBufferOutput() override;

    // Starts the buffer and the feed with the first block; then waits for
    // room in the staging buffer. A block that could never fit goes in
    // parts of whole frames.
    void Write(const std::uint8_t* block, std::uint32_t size) override;
    // Waits until the staging buffer is empty and all of it has been heard.
    void Drain() override;
    void Close() noexcept override;

private:
    void StartDsPlayback();
    void StopDsPlayback();
    void OnDsTimer();
    bool GetDsWritableBytes(std::uint32_t& bytes);
    bool FillDsSilence(std::uint32_t bytes);
    bool CopyStagingToDs(std::uint32_t bytes);
    bool PushToStaging(const std::uint8_t* block, std::uint32_t size);

    // Pushes one block or part, waiting for room; false when the output
    // stopped meanwhile (the part is dropped).
    bool PushWaiting(const std::uint8_t* block, std::uint32_t size);
    std::uint32_t StagingUsed();
    bool ArmFeedTimer(std::chrono::milliseconds delay);
    void FeedFailed();
    void CheckFeed();  // throws errOutput once the feed has failed
    void Shutdown() noexcept;

    OpenSoundBuffer& shared_;
    std::uint32_t bufferSize_ = 0;  // BufferSize
    std::uint32_t frameBytes_ = 0;
    // The parts of a block too large for the staging buffer, and the room
    // that wakes a writer waiting for it (BufferSize where the staging
    // buffer holds several of them).
    std::uint32_t partBytes_ = 0;
    std::uint32_t spaceWanted_ = 0;
    std::chrono::milliseconds feedPeriod_{0};
    std::uint8_t silence_ = 0;
    std::unique_ptr<platform::SoundBuffer> soundBuffer_;
    std::uint32_t bufferBytes_ = 0;

    std::mutex stagingLock_;
    std::vector<std::uint8_t> staging_;
    std::uint32_t stagingCapacity_ = 0;
    std::uint32_t stagingUsed_ = 0;
    std::uint32_t writeOffset_ = 0;
    platform::Event spaceEvent_;
    platform::Event drainedEvent_;

    std::mutex timerLock_;  // timerId and the decision to re-arm
    platform::TimerId timerId_ = 0;
    std::atomic<bool> dsPlaying_{false};
    std::atomic<bool> dsStopping_{false};
    std::atomic<bool> feedFailed_{false};
    // Bytes the ticks have written since the last stream bytes (timer thread
    // only): once it reaches the buffer's size, everything has been heard.
    std::uint64_t fedSinceData_ = 0;
    std::unique_ptr<platform::OneShotTimers> timers_;  // gone before what the ticks use
};

}  // namespace outdrv

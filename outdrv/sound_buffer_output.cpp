#include "sound_buffer_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace outdrv {

namespace {

// Unsigned 8-bit samples rest at the middle; the wider ones are signed, and
// 0x80 bytes would be a loud offset in 24- and 32-bit samples.
constexpr std::uint8_t kSilence8 = 0x80;
constexpr std::uint8_t kSilenceSigned = 0x00;

platform::PcmFormat StreamFormat(const dmkit::StreamSettings& s) {
    return platform::MakePcmFormat(s.Channels, s.SampleRate, s.Bits);
}

std::uint64_t RoundDown(std::uint64_t bytes, std::uint32_t frame) { return bytes / frame * frame; }

// BufferCount × BufferSize in whole frames of a playable format; 0 for
// sizes that are not positive.
std::uint64_t WholeFrameBufferBytes(const dmkit::StreamSettings& s, const platform::PcmFormat& f) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(s.BufferCount, 0)) *
                                static_cast<std::uint64_t>(std::max(s.BufferSize, 0));
    return RoundDown(bytes, f.blockAlign);
}

}  // namespace

std::chrono::milliseconds FeedPeriod(const dmkit::StreamSettings& s) {
    const auto size = static_cast<std::uint32_t>(s.BufferSize);
    const std::uint32_t period = s.Bits * size / 8 * 1000 / s.SampleRate / s.Channels;
    const platform::PcmFormat f = StreamFormat(s);
    const std::uint64_t halfBuffer = WholeFrameBufferBytes(s, f) * 1000 / f.avgBytesPerSec / 2;
    const auto capped = std::min<std::uint64_t>(period, halfBuffer);
    return std::max(kMinFeedPeriod, std::chrono::milliseconds(static_cast<std::int64_t>(capped)));
}

SoundBufferOutput::SoundBufferOutput(OutputDriver& driver, OpenSoundBuffer& shared)
    : OutputBackend(driver), shared_(shared), timers_(std::make_unique<platform::OneShotTimers>()) {
    const auto& s = settings();
    // The sound device shares itself by the window it is given (its
    // cooperative level): no window, no device.
    if (s.Window == nullptr) Fail("the looping buffer output needs a window");
    const platform::PcmFormat format = StreamFormat(s);
    if (!platform::IsPlayablePcm(format)) Fail("the looping buffer cannot play the stream's format");
    const std::uint64_t bytes = WholeFrameBufferBytes(s, format);
    const bool tooShort = bytes * 1000 < static_cast<std::uint64_t>(kMinBufferTime.count()) * format.avgBytesPerSec;
    if (s.BufferSize <= 0 || tooShort || bytes < platform::kMinSoundBufferBytes ||
        bytes > platform::kMaxSoundBufferBytes) {
        Fail("no looping buffer of that size");
    }
    bufferBytes_ = static_cast<std::uint32_t>(bytes);
    bufferSize_ = static_cast<std::uint32_t>(s.BufferSize);
    frameBytes_ = format.blockAlign;
    // The buffer holds at least two frames (kMinBufferTime at the lowest
    // rate): a part, and the part frame a tick leaves behind, fit together.
    partBytes_ = std::max<std::uint32_t>(frameBytes_, static_cast<std::uint32_t>(RoundDown(
                                                          std::min(bufferSize_, bufferBytes_ - 1), frameBytes_)));
    spaceWanted_ = std::min(bufferSize_, bufferBytes_ - frameBytes_ + 1);
    soundBuffer_ = platform::CreateSoundBuffer(format, bufferBytes_);
    if (!soundBuffer_) Fail("the looping buffer cannot be created");
    feedPeriod_ = FeedPeriod(s);
    silence_ = s.Bits == 8 ? kSilence8 : kSilenceSigned;
    try {
        staging_.resize(bufferBytes_);
    } catch (const std::bad_alloc&) {
        Fail("no memory for the staging buffer");
    }
    stagingCapacity_ = bufferBytes_;
    spaceEvent_.Set();
    shared_.Set(soundBuffer_.get());
    MarkOpen();
}

SoundBufferOutput::~SoundBufferOutput() { Shutdown(); }

// --- the playback thread's side ----------------------------------------------------

void SoundBufferOutput::Write(const std::uint8_t* block, std::uint32_t size) {
    CheckFeed();
    if (!dsPlaying_.load()) StartDsPlayback();
    // The staging buffer may hold the start of a frame that the ticks leave
    // for the rest of it to come: a block that would not fit beside it would
    // wait for ever, so it goes in parts of whole frames that fit whenever a
    // tick has made the usual room.
    const std::uint32_t part = size + frameBytes_ <= stagingCapacity_ ? size : partBytes_;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t n = std::min(part, size - done);
        if (!PushWaiting(block + done, n)) return;
        done += n;
    }
}

bool SoundBufferOutput::PushWaiting(const std::uint8_t* block, std::uint32_t size) {
    while (!PushToStaging(block, size)) {
        CheckFeed();
        if (dsStopping_.load() || driver().cutOff()) return false;
        while (!spaceEvent_.WaitFor(kStagingWait)) {
            if (dsStopping_.load() || feedFailed_.load() || driver().cutOff()) break;
        }
        CheckFeed();
        if (dsStopping_.load() || driver().cutOff()) return false;
    }
    return true;
}

void SoundBufferOutput::Drain() {
    CheckFeed();
    if (!dsPlaying_.load()) return;  // nothing was written: no feed runs
    dsStopping_.store(true);
    // A failed tick signals the event too; a stop cuts the drain off.
    while (!drainedEvent_.WaitFor(kStagingWait)) {
        if (driver().cutOff()) return;
    }
    CheckFeed();
}

void SoundBufferOutput::Close() noexcept {
    Shutdown();
    driver().MonitoringEnd();
}

void SoundBufferOutput::Shutdown() noexcept {
    shared_.Set(nullptr);
    StopDsPlayback();
    timers_.reset();  // waits for a tick still running; none is armed any more
    soundBuffer_.reset();
    std::vector<std::uint8_t>().swap(staging_);
    stagingCapacity_ = 0;
    stagingUsed_ = 0;
}

void SoundBufferOutput::CheckFeed() {
    if (feedFailed_.load()) Fail("the looping buffer's feed failed");
}

bool SoundBufferOutput::PushToStaging(const std::uint8_t* block, std::uint32_t size) {
    std::lock_guard lock(stagingLock_);
    // Never completely full: a block that would fill it exactly waits too.
    if (stagingUsed_ + static_cast<std::uint64_t>(size) >= stagingCapacity_) return false;
    std::memcpy(staging_.data() + stagingUsed_, block, size);
    stagingUsed_ += size;
    if (stagingCapacity_ - stagingUsed_ < spaceWanted_) spaceEvent_.Reset();
    return true;
}

void SoundBufferOutput::StartDsPlayback() {
    soundBuffer_->SetPlayPosition(0);
    FillDsSilence(stagingCapacity_);
    {
        std::lock_guard lock(stagingLock_);
        writeOffset_ = 0;
    }
    if (!soundBuffer_->PlayLooping()) Fail("the looping buffer does not play");
    fedSinceData_ = bufferBytes_;  // nothing of the stream is waiting to be heard
    dsPlaying_.store(true);
    if (!ArmFeedTimer(feedPeriod_)) {
        StopDsPlayback();
        Fail("no feed timer");
    }
}

// On either thread. A tick running meanwhile does not re-arm (ArmFeedTimer
// looks at dsPlaying under the same lock).
void SoundBufferOutput::StopDsPlayback() {
    platform::TimerId armed = 0;
    {
        std::lock_guard lock(timerLock_);
        if (!dsPlaying_.load()) return;
        dsStopping_.store(true);
        dsPlaying_.store(false);
        armed = std::exchange(timerId_, 0);
    }
    if (armed != 0 && timers_) timers_->Kill(armed);
    if (soundBuffer_) soundBuffer_->Stop();
}

bool SoundBufferOutput::ArmFeedTimer(std::chrono::milliseconds delay) {
    std::lock_guard lock(timerLock_);
    if (!dsPlaying_.load()) return true;  // stopped: the feed ends here
    timerId_ = timers_->Arm(delay, [this] { OnDsTimer(); });
    return timerId_ != 0;
}

// --- the timer's side --------------------------------------------------------------

void SoundBufferOutput::OnDsTimer() {
    {
        std::lock_guard lock(timerLock_);
        timerId_ = 0;  // this one-shot is spent
    }
    if (!dsPlaying_.load()) return;
    std::uint32_t n = 0;
    if (!GetDsWritableBytes(n)) return FeedFailed();
    // Draining comes after the last block: the staging buffer then holds the
    // stream's end, and nothing more will join it.
    const bool draining = dsStopping_.load();
    const std::uint32_t used = StagingUsed();
    // The last stream bytes copied are heard one buffer length after their
    // tick; the play position has now gone n bytes past the write offset, so
    // the drain ends at the first tick that finds them heard.
    if (draining && used == 0 && fedSinceData_ + n >= bufferBytes_) {
        StopDsPlayback();
        drainedEvent_.Set();
        return;
    }
    if (n > 0) {
        // Whole frames only, so that silence never splits one; the stream's
        // own end is copied as it is.
        const std::uint32_t ready = draining ? used : used - used % frameBytes_;
        const std::uint32_t copy = std::min(ready, n);
        const bool fed = (copy == 0 || CopyStagingToDs(copy)) && (copy == n || FillDsSilence(n - copy));
        if (!fed) return FeedFailed();
        fedSinceData_ = copy != 0 ? n - copy : fedSinceData_ + n;
    }
    if (!ArmFeedTimer(feedPeriod_ - std::chrono::milliseconds(1))) FeedFailed();
}

void SoundBufferOutput::FeedFailed() {
    driver().RecordFailure();
    feedFailed_.store(true);
    StopDsPlayback();  // rather than loop what the buffer still holds
    spaceEvent_.Set();
    drainedEvent_.Set();
}

std::uint32_t SoundBufferOutput::StagingUsed() {
    std::lock_guard lock(stagingLock_);
    return stagingUsed_;
}

bool SoundBufferOutput::GetDsWritableBytes(std::uint32_t& bytes) {
    std::uint32_t play = 0;
    if (!soundBuffer_->GetPlayPosition(play)) return false;
    std::lock_guard lock(stagingLock_);
    bytes = play >= writeOffset_ ? play - writeOffset_ : play + stagingCapacity_ - writeOffset_;
    return true;
}

bool SoundBufferOutput::FillDsSilence(std::uint32_t bytes) {
    std::lock_guard lock(stagingLock_);
    platform::SoundBufferSpan span;
    if (!soundBuffer_->Lock(writeOffset_, bytes, span)) return false;
    std::memset(span.first, silence_, span.firstBytes);
    if (span.second != nullptr) std::memset(span.second, silence_, span.secondBytes);
    soundBuffer_->Unlock(span);
    writeOffset_ = (writeOffset_ + span.firstBytes + span.secondBytes) % stagingCapacity_;
    return true;
}

bool SoundBufferOutput::CopyStagingToDs(std::uint32_t bytes) {
    bool room = false;
    {
        std::lock_guard lock(stagingLock_);
        platform::SoundBufferSpan span;
        if (!soundBuffer_->Lock(writeOffset_, bytes, span)) return false;
        std::memcpy(span.first, staging_.data(), span.firstBytes);
        if (span.second != nullptr) std::memcpy(span.second, staging_.data() + span.firstBytes, span.secondBytes);
        const std::uint32_t copied = span.firstBytes + span.secondBytes;
        std::memmove(staging_.data(), staging_.data() + copied, stagingUsed_ - copied);
        stagingUsed_ -= copied;
        soundBuffer_->Unlock(span);
        writeOffset_ = (writeOffset_ + copied) % stagingCapacity_;
        room = stagingCapacity_ - stagingUsed_ >= spaceWanted_;
    }
    if (room) spaceEvent_.Set();
    return true;
}

}  // namespace outdrv

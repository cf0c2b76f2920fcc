#include "playback_engine.h"

#include <memory>
#include <system_error>
#include <vector>

#include "module_error.h"
#include "thread_priority.h"

namespace dmkit {

namespace {

// The largest block of whole frames (one sample of every channel, the
// stream's block align). A frame wider than the largest block cannot be
// kept whole; such a stream keeps the largest block.
std::uint32_t WholeFramesBlock(const StreamSettings& s) {
    const std::uint64_t frame = (std::uint64_t{s.Bits} + 7) / 8 * s.Channels;
    if (frame == 0 || frame > kMaxReadBlock) return kMaxReadBlock;
    return kMaxReadBlock - static_cast<std::uint32_t>(kMaxReadBlock % frame);
}

}  // namespace

// --- SeekChannel -----------------------------------------------------------------

void SeekChannel::Open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    pending_ = false;
    served_ = false;
}

void SeekChannel::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    cv_.notify_all();
}

bool SeekChannel::CloseUnlessPending() {
    {
        std::lock_guard lock(mutex_);
        if (pending_ && !served_) return false;
        closed_ = true;
    }
    cv_.notify_all();
    return true;
}

bool SeekChannel::Request(std::uint32_t ms) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    target_ = ms;
    pending_ = true;
    served_ = false;
    cv_.wait(lock, [this] { return served_ || closed_; });
    const bool ok = served_ && ok_;
    pending_ = false;
    served_ = false;
    return ok;
}

std::optional<std::uint32_t> SeekChannel::Pending() {
    std::lock_guard lock(mutex_);
    if (pending_ && !served_) return target_;
    return std::nullopt;
}

void SeekChannel::Complete(bool ok) {
    {
        std::lock_guard lock(mutex_);
        ok_ = ok;
        served_ = true;
    }
    cv_.notify_all();
}

// --- PlaybackEngine ----------------------------------------------------------------

PlaybackEngine::PlaybackEngine(StreamSettings& settings, std::atomic<std::int32_t>& mode,
                               std::atomic<std::int32_t>& lastError, outdrv::OutputDriver& driver)
    : settings_(settings), mode_(mode), lastError_(lastError), driver_(driver) {}

PlaybackEngine::~PlaybackEngine() {
    if (thread_.joinable()) {
        stopRequest_.store(true);
        driver_.CutOff();
        wake_.Set();
        modeStored_.Set();
        thread_.join();
    }
}

bool PlaybackEngine::Start(StreamSource& source) {
    started_.Reset();
    modeStored_.Reset();
    wake_.Reset();
    openFailed_.store(false);
    ending_.store(false);
    stopRequest_.store(false);
    driver_.InterruptDrain(false);
    threadId_.store(0);
    seeks_.Open();
    try {
        thread_ = std::thread([this, &source] { Run(source); });
    } catch (const std::system_error&) {
        seeks_.Close();
        lastError_.store(errInternal);
        return false;
    }
    started_.Wait();  // the thread signals once the output opened or failed
    if (openFailed_.load()) {
        thread_.join();
        return false;
    }
    return true;
}

void PlaybackEngine::ModeStored() { modeStored_.Set(); }

void PlaybackEngine::RequestPause(bool pause) {
    pauseRequest_.store(pause);
    wake_.Set();
}

void PlaybackEngine::Stop() {
    stopRequest_.store(true);
    driver_.CutOff();  // ends a wait for room on the device or a drain
    wake_.Set();
    Join();
}

void PlaybackEngine::Join() {
    if (thread_.joinable()) thread_.join();
}

bool PlaybackEngine::Seek(std::uint32_t ms) {
    driver_.InterruptDrain(true);  // the thread may be waiting for the device to play out
    const bool ok = seeks_.Request(ms);
    wake_.Set();
    return ok;
}

bool PlaybackEngine::SetPriority(std::int32_t priority) {
    return platform::SetThreadPriority(threadId_.load(), priority);
}

void PlaybackEngine::Wait() { wake_.WaitFor(kPausePoll); }

void PlaybackEngine::Run(StreamSource& source) {
    threadId_.store(platform::CurrentThreadId());
    try {
        driver_.OpenOutput();
    } catch (...) {
        lastError_.store(errOutput);
        openFailed_.store(true);
        seeks_.Close();
        started_.Set();
        return;
    }
    started_.Set();

    bool delivered = DeliverUntilEnd(source, true);
    if (!delivered || !SeeksDuringDrain()) seeks_.Close();
    // The playback has not ended while the device still plays what it was
    // given: a seek asked meanwhile stops the drain and delivers from there.
    bool stopped = stopRequest_.load();
    while (!stopped) {
        try {
            driver_.DrainOutput();
        } catch (...) {
        }
        stopped = stopRequest_.load();  // a stop during the drain cuts the rest off
        if (stopped || seeks_.CloseUnlessPending()) break;
        if (ServeSeek(source) && !DeliverUntilEnd(source, false)) seeks_.Close();
    }
    seeks_.Close();

    if (stopped && driver_.outMode() == omMMSystem) driver_.ResetWaveOut();
    if (!stopped) ending_.store(true);  // the position no longer follows the rewind
    try {
        source.Rewind();
    } catch (...) {
    }
    driver_.CloseOutput();

    modeStored_.Wait();  // the caller stores pmPlaying before the final mode can land
    mode_.store(stopped ? pmOpened : pmEnded);
    stopRequest_.store(false);
}

bool PlaybackEngine::DeliverUntilEnd(StreamSource& source, bool fromStartLimit) {
    try {
        if (!fromStartLimit || MoveToStartLimit(source)) Deliver(source);
        return true;
    } catch (...) {
        // A failing size query or output write ends the playback like the end of the data.
        return false;
    }
}

// Only the sound device's drain can stop and take blocks again; the looping
// buffer's drain ends its feed, and the other outputs do not wait.
bool PlaybackEngine::SeeksDuringDrain() const { return driver_.outMode() == omMMSystem; }

bool PlaybackEngine::MoveToStartLimit(StreamSource& source) {
    // Start from the start limit; a source that can only seek to a coarser
    // point lands at or below it, and delivery starts from there. A start limit the stream
    // cannot reach (past its end) leaves nothing to deliver.
    startLimit_ = settings_.StartLimit.load();
    if (startLimit_ == 0) return true;
    if (!source.SeekMs(startLimit_)) return false;
    startLimit_ = std::min(startLimit_, source.PositionMs());
    return true;
}

void PlaybackEngine::Deliver(StreamSource& source) {
    // Blocks of whole frames, so that a host that works frame by frame never
    // gets one cut in two at a block edge. (Data that ends in a partial frame
    // still ends with it: its bytes are kept for a file output.)
    const std::uint32_t maxBlock = WholeFramesBlock(settings_);
    std::vector<std::uint8_t> buffer;
    for (;;) {
        settings_.Position.store(source.PositionMs());
        driver_.ReclaimPlayedBuffers();
        ServeSeek(source);
        if (settings_.Position.load() < startLimit_) {
            if (stopRequest_.load()) return;
            Wait();
            continue;
        }
        if (settings_.Position.load() > settings_.EndLimit.load()) return;

        // Sized here, after any seek, so that the tail after a seek is asked
        // for as it is rather than as a full block that cannot arrive.
        const std::uint32_t block = source.NextBlockSize(maxBlock);
        if (block == 0) return;
        buffer.resize(block);
        const std::uint32_t got = source.Read(buffer.data(), block);
        if (got == 0) return;
        driver_.WriteOutput(buffer.data(), got);

        while (pauseRequest_.load() && !stopRequest_.load()) {
            Wait();
            if (stopRequest_.load()) break;
            ServeSeek(source);
        }
        if (stopRequest_.load()) return;
    }
}

bool PlaybackEngine::ServeSeek(StreamSource& source) {
    const auto target = seeks_.Pending();
    if (!target) return false;
    bool ok = false;
    try {
        ok = source.SeekMs(*target);
    } catch (...) {
    }
    // What the device holds is dropped only for a move that happened: a
    // refused one leaves the playback undisturbed.
    if (ok && driver_.outMode() == omMMSystem) driver_.ResetWaveOut();
    if (ok) settings_.Position.store(source.PositionMs());
    driver_.InterruptDrain(false);
    seeks_.Complete(ok);
    return ok;
}

}  // namespace dmkit

/*
 * Stands in for a sound device by sleeping for as long as each piece would sound. A sink asks the
 * one process-wide recorder for a session when it opens and then reports to it what it played,
 * what was queued, its resets and its closing. The sink's mutex guards the play head and the
 * interrupt flag, while the recorder's mutex guards the sessions. An interrupt stays in force
 * until Discard clears it.
 */
#include "waveout_null.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace null_device {

namespace {

class Recorder {
public:
    void Start() {
        std::lock_guard lock(mutex_);
        sessions_.clear();
        on_ = true;
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        // Only later opens are affected: a sink that already has a session goes on adding to it.
        on_ = false;
    }
    // Null when not recording.
    std::shared_ptr<Session> Open(const PcmFormat& format) {
        std::lock_guard lock(mutex_);
        if (!on_) return nullptr;
        auto session = std::make_shared<Session>();
        session->format = format;
        // Shared with the sink, so a sink still open when Start clears the list keeps a valid
        // session, though Recording no longer shows it.
        sessions_.push_back(session);
        return session;
    }
    template <class Change>
    void Update(const std::shared_ptr<Session>& session, Change change) {
        // A sink opened while recording was off has no session, and stays unrecorded even if
        // recording starts later.
        if (!session) return;
        std::lock_guard lock(mutex_);
        change(*session);
    }
    std::vector<Session> Copy() {
        std::lock_guard lock(mutex_);
        std::vector<Session> copy;
        // Copies the contents, not the pointers, so the caller can read them without the lock
        // while sinks go on playing.
        for (const auto& s : sessions_) copy.push_back(*s);
        return copy;
    }

private:
    std::mutex mutex_;
    bool on_ = false;
    std::vector<std::shared_ptr<Session>> sessions_;
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

}  // namespace

void StartRecording() { TheRecorder().Start(); }
void StopRecording() { TheRecorder().Stop(); }
std::vector<Session> Recording() { return TheRecorder().Copy(); }

}  // namespace null_device

namespace {

using null_device::Clock;

// How late a piece may come and still follow the last one without a gap.
constexpr auto kBufferedTime = std::chrono::milliseconds(50);

class NullSink final : public PcmSink {
public:
    explicit NullSink(const PcmFormat& format)
        : format_(format), session_(null_device::TheRecorder().Open(format)) {}

    ~NullSink() override {
        null_device::TheRecorder().Update(session_, [](null_device::Session& s) { s.closed = true; });
    }

    PlayResult Play(const std::uint8_t* data, std::size_t size, std::uint32_t volume) override {
        std::unique_lock lock(mutex_);
        // The play head runs on from the last piece, so that waking late from
        // a sleep does not add up, as a device's buffer would hide it; after a
        // longer gap (the device ran dry) it starts from now.
        const auto now = Clock::now();
        // If the last piece ended 10 ms ago, this one starts at that end and its sleep is 10 ms
        // shorter; if it ended 80 ms ago, it starts now.
        const auto start = now - playHead_ < kBufferedTime ? playHead_ : now;
        // Multiplies before dividing to keep the fraction: 17640 bytes at 176400 bytes per second
        // last 100 ms. The byte rate must not be zero.
        const auto end = start + std::chrono::nanoseconds(static_cast<std::int64_t>(size) * 1'000'000'000 /
                                                          format_.avgBytesPerSec);
        // The predicate is tested before sleeping too, so after an Interrupt each Play returns at
        // once until Discard. An interrupted piece is not recorded, not even in part.
        if (cv_.wait_until(lock, end, [this] { return interrupted_; })) {
            playHead_ = Clock::now();
            return PlayResult::Interrupted;
        }
        playHead_ = end;
        // Released first, so that Interrupt need not wait while the bytes are copied into the
        // session.
        lock.unlock();
        null_device::TheRecorder().Update(session_, [&](null_device::Session& s) {
            s.bytes.insert(s.bytes.end(), data, data + size);
            s.pieces.push_back({static_cast<std::uint32_t>(size), volume, start, end});
        });
        return PlayResult::Played;
    }

    void Interrupt() override {
        {
            std::lock_guard lock(mutex_);
            interrupted_ = true;
        }
        cv_.notify_all();
    }

    void Discard() override {
        {
            std::lock_guard lock(mutex_);
            interrupted_ = false;
            // The next piece then starts from now at the earliest, not from the end of a piece
            // before the reset.
            playHead_ = Clock::now();
        }
        null_device::TheRecorder().Update(session_, [](null_device::Session& s) { ++s.resets; });
    }

    void Finish() override {}  // nothing is buffered

    void NoteBlockQueued(std::size_t bytes, std::size_t blocks) override {
        null_device::TheRecorder().Update(session_, [&](null_device::Session& s) {
            s.bytesQueued += bytes;
            // blocks is the queue length at this moment, so the session keeps the peak rather than
            // a sum.
            s.maxQueued = std::max(s.maxQueued, blocks);
        });
    }

private:
    const PcmFormat format_;
    const std::shared_ptr<null_device::Session> session_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool interrupted_ = false;
    Clock::time_point playHead_{};
};

}  // namespace

WaveOutDeviceInfo NullDeviceInfo() { return {"Null device (silent, real-time pace)", WaveOutBackend::Null, ""}; }

std::unique_ptr<PcmSink> OpenNullSink(const PcmFormat& format) { return std::make_unique<NullSink>(format); }

}  // namespace platform

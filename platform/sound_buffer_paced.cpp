/*
 * Simulates playback without a thread: CatchUp turns the time since started_ into frames, appends
 * that many bytes of the ring to the record and moves position_ on. It runs before the position,
 * the ring or the attenuation changes, so the record gets the sound as it was until then. Where
 * both mutexes are held, the buffer's is taken first and the record's second.
 */
#include "sound_buffer_paced.h"

#include <chrono>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

class PacedSoundBuffer final : public SoundBuffer {
public:
    PacedSoundBuffer(const PcmFormat& format, std::uint32_t size, std::shared_ptr<PacedSoundBufferRecord> record)
        : SoundBuffer(format, size), record_(std::move(record)) {}

    ~PacedSoundBuffer() override {
        std::lock_guard lock(mutex_);
        CatchUp();
        // Locked only after CatchUp, which takes this mutex itself; a std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard recordLock(record_->mutex);
        record_->released = true;
    }

    bool SetPlayPosition(std::uint32_t offset) override {
        if (offset >= size()) return false;
        std::lock_guard lock(mutex_);
        CatchUp();
        position_ = offset;
        return true;
    }

    bool GetPlayPosition(std::uint32_t& offset) override {
        std::lock_guard lock(mutex_);
        // A failing read is counted but neither logged nor caught up.
        if (Fails(&PacedSoundBufferRecord::positionReads, &PacedSoundBufferRecord::failPositionReadFrom)) return false;
        CatchUp();
        Log(PacedSoundBufferRecord::Call::PositionRead);
        offset = position_;
        return true;
    }

    bool PlayLooping() override {
        std::lock_guard lock(mutex_);
        // A call while already playing must leave started_ alone, or the time not yet caught up
        // would be lost.
        if (!playing_) {
            playing_ = true;
            started_ = Clock::now();
            framesPlayed_ = 0;
        }
        return true;
    }

    bool Stop() override {
        std::lock_guard lock(mutex_);
        // Must come before playing_ is cleared, since CatchUp does nothing once the buffer is
        // stopped.
        CatchUp();
        Log(PacedSoundBufferRecord::Call::Stop);
        playing_ = false;
        return true;
    }

private:
    bool LockAllowed() override {
        CatchUp();
        Log(PacedSoundBufferRecord::Call::Lock);
        // Unlike a position read, a lock that fails has already been logged.
        return !Fails(&PacedSoundBufferRecord::locks, &PacedSoundBufferRecord::failLockFrom);
    }
    // What played before a change played the ring as it was.
    void BeforeChange() override { CatchUp(); }

    // Counts one call in the record; true when calls from this one on fail.
    bool Fails(std::uint32_t PacedSoundBufferRecord::*count, std::uint32_t PacedSoundBufferRecord::*from) {
        // The member pointers choose the counter and its threshold: with a threshold of 3, calls 1
        // and 2 succeed and the third and later ones fail.
        PacedSoundBufferRecord& record = *record_;
        std::lock_guard lock(record.mutex);
        const std::uint32_t n = ++(record.*count);
        return record.*from != 0 && n >= record.*from;
    }

    void Log(PacedSoundBufferRecord::Call call) {
        std::lock_guard lock(record_->mutex);
        record_->calls.push_back({call, record_->played.size()});
    }

    // Plays what the clock says has played since the last call: the ring from
    // the play position on, round and round.
    void CatchUp() {
        if (!playing_) return;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started_);
        // Frames are counted from the start of play, not from the last call, so rounding errors do
        // not add up. At 44100 Hz, 1.5 s is 66150 frames; if 66000 were already played, 150 are
        // due.
        const auto frames = static_cast<std::uint64_t>(elapsed.count()) * format().samplesPerSec / 1'000'000'000u;
        const std::uint64_t bytes = (frames - framesPlayed_) * format().blockAlign;
        framesPlayed_ = frames;
        if (bytes == 0) return;
        std::lock_guard lock(record_->mutex);
        auto& played = record_->played;
        const std::size_t at = played.size();
        played.resize(at + bytes);
        for (std::uint64_t done = 0; done < bytes;) {
            // At most one ring per round, so n fits 32 bits even after a long pause; longer
            // stretches repeat the ring.
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes - done, size()));
            CopyPlayed(position_, n, played.data() + at + done);
            position_ = static_cast<std::uint32_t>((position_ + n) % size());
            done += n;
        }
    }

    const std::shared_ptr<PacedSoundBufferRecord> record_;
    std::uint32_t position_ = 0;
    bool playing_ = false;
    Clock::time_point started_;
    std::uint64_t framesPlayed_ = 0;
};

}  // namespace

std::unique_ptr<SoundBuffer> MakePacedSoundBuffer(const PcmFormat& format, std::uint32_t size,
                                                  std::shared_ptr<PacedSoundBufferRecord> record) {
    // The class uses record_ without a null check, so a missing record is refused here.
    if (!IsSoundBufferShape(format, size) || !record) return nullptr;
    return std::make_unique<PacedSoundBuffer>(format, size, std::move(record));
}

}  // namespace platform

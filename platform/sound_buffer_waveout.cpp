#include "sound_buffer_waveout.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "waveout.h"

namespace platform {

namespace {

// Pieces of about 20 ms, three of them queued: the device never runs dry
// between two pieces, and the play position moves in small steps.
constexpr std::uint32_t kPiecesPerSecond = 50;
constexpr std::uint32_t kPiecesQueued = 3;
// What is queued is already out of the ring: a writer that fills the bytes
// just behind the play position must never reach it, so it stays within an
// eighth of the ring.
constexpr std::uint32_t kMostQueuedPart = 8;

std::uint32_t PieceBytes(const PcmFormat& f, std::uint32_t size) {
    const std::uint32_t frame = f.blockAlign;
    const std::uint32_t frames = std::max<std::uint32_t>(1, f.samplesPerSec / kPiecesPerSecond);
    const std::uint32_t most = std::max(frame, size / kMostQueuedPart / kPiecesQueued / frame * frame);
    return std::min(frames * frame, most);
}

class WaveOutSoundBuffer final : public SoundBuffer {
public:
    WaveOutSoundBuffer(const PcmFormat& format, std::uint32_t size)
        : SoundBuffer(format, size), pieceBytes_(PieceBytes(format, size)) {
        for (auto& piece : pieces_) piece.bytes.resize(pieceBytes_);
    }

    ~WaveOutSoundBuffer() override {
        Stop();
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        cv_.notify_all();
        if (feeder_.joinable()) feeder_.join();
        if (device_) device_->Close();
    }

    bool Open() {
        const auto notify = WaveNotify::ToFunction(
            [this](WaveOut&, std::uint32_t, WaveHeader& header) { OnPieceDone(header); });
        if (WaveOut::Open(device_, WAVE_MAPPER, format(), notify) != kMmOk) return false;
        try {
            feeder_ = std::thread([this] { Feed(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    bool SetPlayPosition(std::uint32_t offset) override {
        if (offset >= size()) return false;
        const bool wasPlaying = Playing();
        Stop();
        {
            std::lock_guard lock(mutex_);
            playPosition_ = offset;
            queuedEnd_ = offset;
        }
        return !wasPlaying || PlayLooping();
    }

    bool GetPlayPosition(std::uint32_t& offset) override {
        std::lock_guard lock(mutex_);
        if (broken_) return false;
        offset = playPosition_;
        return true;
    }

    bool PlayLooping() override {
        {
            std::lock_guard lock(mutex_);
            if (broken_) return false;
            playing_ = true;
        }
        cv_.notify_all();
        return true;
    }

    bool Stop() override {
        // Holding the device keeps the feeder from queueing a piece after the reset.
        std::lock_guard device(deviceMutex_);
        {
            std::lock_guard lock(mutex_);
            if (!playing_) return true;
            playing_ = false;
            resetter_ = std::this_thread::get_id();
        }
        device_->Reset();  // the unplayed pieces come back on this thread
        std::lock_guard lock(mutex_);
        resetter_ = {};
        queuedEnd_ = playPosition_;
        return true;
    }

private:
    bool LockAllowed() override { return !broken_; }

    struct Piece {
        WaveHeader header;
        std::vector<std::uint8_t> bytes;
        bool queued = false;
    };

    bool Playing() {
        std::lock_guard lock(mutex_);
        return playing_;
    }

    Piece* FreePiece() {
        for (auto& piece : pieces_) {
            if (!piece.queued) return &piece;
        }
        return nullptr;
    }

    bool CanQueue() { return playing_ && !broken_ && FreePiece() != nullptr; }

    // The buffer's thread: queues the next piece whenever one is free.
    void Feed() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return ending_ || CanQueue(); });
                if (ending_) return;
            }
            std::lock_guard device(deviceMutex_);  // before mutex_, as in Stop
            std::unique_lock lock(mutex_);
            if (!CanQueue()) continue;  // stopped meanwhile
            Piece& piece = *FreePiece();
            CopyPlayed(queuedEnd_, pieceBytes_, piece.bytes.data());
            queuedEnd_ = (queuedEnd_ + pieceBytes_) % size();
            piece.header = {piece.bytes.data(), pieceBytes_, 0, 0};
            piece.queued = true;
            lock.unlock();
            const bool written = device_->Prepare(piece.header) == kMmOk && device_->Write(piece.header) == kMmOk;
            if (!written) {
                lock.lock();
                piece.queued = false;
                broken_ = true;  // the device failed: the play position can no longer be told
            }
        }
    }

    // On the device's thread for a played piece; on the thread in Stop for
    // one that a reset returned unplayed.
    void OnPieceDone(WaveHeader& header) {
        {
            std::lock_guard lock(mutex_);
            for (auto& piece : pieces_) {
                if (&piece.header != &header) continue;
                piece.queued = false;
                if (std::this_thread::get_id() != resetter_) {
                    playPosition_ = (playPosition_ + header.bufferLength) % size();
                }
            }
        }
        cv_.notify_all();
    }

    const std::uint32_t pieceBytes_;
    std::array<Piece, kPiecesQueued> pieces_;
    std::unique_ptr<WaveOut> device_;
    std::thread feeder_;

    std::mutex deviceMutex_;  // queueing a piece against a reset
    // Under mutex_: everything below, and the pieces.
    std::condition_variable cv_;
    std::uint32_t playPosition_ = 0;
    std::uint32_t queuedEnd_ = 0;  // the next byte to queue
    bool playing_ = false;
    bool broken_ = false;
    bool ending_ = false;
    std::thread::id resetter_;
};

}  // namespace

std::unique_ptr<SoundBuffer> OpenWaveOutSoundBuffer(const PcmFormat& format, std::uint32_t size) {
    auto buffer = std::make_unique<WaveOutSoundBuffer>(format, size);
    if (!buffer->Open()) return nullptr;
    return buffer;
}

}  // namespace platform

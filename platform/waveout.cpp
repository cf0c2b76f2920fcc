/*
 * Plays queued blocks through a backend sink on a worker thread, one per open device. Write
 * appends a header to a queue; the worker copies the front block out piece by piece, applies the
 * gain, plays the piece with the mutex released, and completes the block when its last byte is
 * through. Reset and the worker meet through two counters: Reset raises one and waits until the
 * worker has emptied the sink and raised the other to match. Close needs an empty queue, so the
 * destructor resets first. The mutex guards the queue, the counters and the header flags, while
 * the volume is an atomic outside it.
 */
#include "waveout.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "message_queue.h"
#include "pcm_sink.h"
#include "volume_gain.h"
#include "waveout_alsa.h"
#include "waveout_null.h"

namespace platform {

namespace {

// Blocks are played in pieces of about this length, so that a reset cuts
// the sound off within one piece.
constexpr std::uint32_t kPiecesPerSecond = 50;

// At 44100 Hz with 4-byte frames this is 882 frames, or 3528 bytes. The minimum of one frame
// matters for rates below 50, where a piece of zero bytes would never move a block forward.
std::size_t PieceBytes(const PcmFormat& f) {
    const std::size_t frames = std::max<std::size_t>(1, f.samplesPerSec / kPiecesPerSecond);
    return frames * f.blockAlign;
}

std::unique_ptr<PcmSink> OpenSink(const WaveOutDeviceInfo& device, const PcmFormat& format, MmResult& error) {
    switch (device.backend) {
        case WaveOutBackend::Null: return OpenNullSink(format);
        case WaveOutBackend::Alsa: return OpenAlsaSink(device.pcm, format, error);
    }
    error = kMmBadDevice;
    return nullptr;
}

}  // namespace

std::uint32_t WaveOutDeviceCount() { return static_cast<std::uint32_t>(WaveOutDeviceList().size()); }

MmResult WaveOutGetCaps(int deviceNumber, WaveOutCaps& caps) {
    const auto device = FindWaveOutDevice(deviceNumber);
    if (!device) return kMmBadDevice;
    caps.name = device->name;
    caps.support = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;  // the gain works on every backend
    return kMmOk;
}

// --- the device and its thread ---------------------------------------------------

class WaveOut::Impl {
public:
    // The volume lookup reads device_, not the parameter, which has been moved from by then; this
    // relies on device_ being declared before volume_.
    Impl(WaveOutDeviceInfo device, const PcmFormat& format, WaveNotify notify, std::unique_ptr<PcmSink> sink)
        : device_(std::move(device)),
          format_(format),
          notify_(std::move(notify)),
          sink_(std::move(sink)),
          volume_(DeviceVolume(device_)),
          pieceBytes_(PieceBytes(format)) {}

    bool Start(WaveOut* owner) {
        // Set before the thread exists, so the worker can read it without the lock.
        owner_ = owner;
        try {
            worker_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            std::lock_guard lock(mutex_);
            workerEnded_ = true;  // so that the closing reset waits for nobody
            return false;
        }
        return true;
    }

    MmResult Prepare(WaveHeader& header) {
        std::lock_guard lock(mutex_);
        // Preparing only sets a flag that Write checks; a null pointer passes when the length is
        // zero.
        if (closed_) return kMmInvalidHandle;
        if (header.data == nullptr && header.bufferLength != 0) return kMmInvalidParam;
        header.flags |= WaveHeader::kPrepared;
        return kMmOk;
    }

    MmResult Unprepare(WaveHeader& header) {
        std::lock_guard lock(mutex_);
        if (closed_) return kMmInvalidHandle;
        if (header.flags & WaveHeader::kInQueue) return WAVERR_STILLPLAYING;
        header.flags &= ~WaveHeader::kPrepared;
        return kMmOk;
    }

    MmResult Write(WaveHeader& header) {
        std::lock_guard lock(mutex_);
        if (closed_) return kMmInvalidHandle;
        if (!(header.flags & WaveHeader::kPrepared)) return kWaveUnprepared;
        if (header.flags & WaveHeader::kInQueue) return kMmInvalidParam;
        if (failed_) return kMmError;
        // Both flags change under the same lock as the queue, so the worker cannot complete the
        // block before it is marked as queued.
        header.flags = (header.flags & ~WaveHeader::kDone) | WaveHeader::kInQueue;
        queue_.push_back(&header);
        // The count passed on includes the block just added.
        sink_->NoteBlockQueued(header.bufferLength, queue_.size());
        cv_.notify_all();
        return kMmOk;
    }

    MmResult Reset() {
        std::deque<WaveHeader*> returned;
        {
            std::unique_lock lock(mutex_);
            if (closed_) return kMmInvalidHandle;
            // From here the piece the worker may be playing is stale: it compares its own copy of
            // this number when it retakes the lock, and then leaves the queue and the offset
            // alone.
            ++generation_;
            sink_->Interrupt();  // under the lock: the thread discards only after seeing the new generation
            returned.swap(queue_);
            offset_ = 0;
            for (WaveHeader* header : returned) MarkDone(*header);
            if (notify_.kind == WaveNotify::Kind::Thread) {
                // Posting does not run the receiver's code here, so it can be done with the lock
                // held, unlike the function calls below.
                for (WaveHeader* header : returned) PostDone(*header);
            }
            // Wakes an idle worker too, since it must empty the sink even when no block was
            // queued. A notification function calling Reset on the worker's own thread would wait
            // here for itself.
            cv_.notify_all();
            // The thread no longer reads any returned block once it has acknowledged.
            cv_.wait(lock, [this] { return acknowledged_ == generation_ || workerEnded_; });
        }
        if (notify_.kind == WaveNotify::Kind::Function) {
            // Called without the lock and in queue order, on the thread that asked for the reset.
            for (WaveHeader* header : returned) notify_.function(*owner_, MM_WOM_DONE, *header);
        }
        return kMmOk;
    }

    MmResult Close() {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return kMmInvalidHandle;
            if (!queue_.empty()) return WAVERR_STILLPLAYING;
            // A block leaves the queue before its notice goes out, so this point can be reached
            // while the last notification function still runs; the join below waits for it.
            stopping_ = true;
        }
        cv_.notify_all();
        // Joined with the lock released, because the worker needs the mutex to leave its loop.
        if (worker_.joinable()) worker_.join();
        // With the worker gone nothing else uses the sink, so it can play out its buffered sound
        // here and then be destroyed.
        sink_->Finish();
        sink_.reset();
        std::lock_guard lock(mutex_);
        closed_ = true;
        return kMmOk;
    }

    bool closed() const { return closed_.load(); }
    std::atomic<std::uint32_t>& volume() { return volume_; }
    const PcmFormat& format() const { return format_; }
    const WaveOutDeviceInfo& device() const { return device_; }

private:
    void Run() {
        std::vector<std::uint8_t> piece;
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stopping_ || acknowledged_ != generation_ || !queue_.empty(); });
            // A pending reset is handled before any new block, so that discarding cannot take
            // sound written after the reset.
            if (acknowledged_ != generation_) {
                AcknowledgeReset(lock);
                continue;
            }
            if (queue_.empty()) break;  // stopping, and Close found nothing queued

            WaveHeader& header = *queue_.front();
            const std::uint64_t generation = generation_;
            // With pieces of 3528 bytes a block of 8000 goes out as 3528, 3528 and 944. An empty
            // block gives 0, skips the sink and completes at once.
            const std::size_t size = std::min(pieceBytes_, header.bufferLength - offset_);
            // The copy lets the gain leave the caller's data unchanged, and lets the piece play
            // without the lock while Reset hands the block back.
            piece.assign(header.data + offset_, header.data + offset_ + size);
            const bool failed = failed_;
            lock.unlock();

            auto result = PcmSink::PlayResult::Played;
            if (!failed && size != 0) {
                // Read for each piece, so a new volume is heard from the next piece on, even in
                // the middle of a block.
                const std::uint32_t volume = volume_.load();
                ApplyVolume(piece.data(), piece.size(), format_, volume);
                result = sink_->Play(piece.data(), piece.size(), volume);
            }

            lock.lock();
            // Must come before any use of header, which the caller may already have freed or
            // queued again.
            if (generation != generation_) continue;  // reset meanwhile: the block is gone
            if (result == PcmSink::PlayResult::Interrupted) continue;
            // A broken backend still completes every block, so nobody waits forever.
            if (result == PcmSink::PlayResult::Failed) failed_ = true;
            offset_ += size;
            if (offset_ >= header.bufferLength) {
                // Removed before Complete, which may release the lock: a Reset in that gap would
                // otherwise return the same block a second time.
                queue_.pop_front();
                offset_ = 0;
                Complete(header, lock);
            }
        }
        workerEnded_ = true;
        cv_.notify_all();
    }

    void AcknowledgeReset(std::unique_lock<std::mutex>& lock) {
        // Only the generation seen before unlocking is acknowledged; if the number has moved on
        // meanwhile, Run finds the two still unequal and comes back here.
        const std::uint64_t target = generation_;
        lock.unlock();
        sink_->Discard();
        lock.lock();
        acknowledged_ = target;
        cv_.notify_all();
    }

    static void MarkDone(WaveHeader& header) {
        // The prepared flag survives, so a finished block can be written again without another
        // Prepare: 0x12 becomes 0x3.
        header.flags = (header.flags & ~WaveHeader::kInQueue) | WaveHeader::kDone;
    }

    void PostDone(WaveHeader& header) {
        PostThreadMessage(notify_.threadId, {MM_WOM_DONE, reinterpret_cast<std::uintptr_t>(owner_),
                                             reinterpret_cast<std::uintptr_t>(&header)});
    }

    // The header belongs to the caller again once its notice is out: touch it no more.
    void Complete(WaveHeader& header, std::unique_lock<std::mutex>& lock) {
        MarkDone(header);
        if (notify_.kind == WaveNotify::Kind::Thread) {
            PostDone(header);
        } else if (notify_.kind == WaveNotify::Kind::Function) {
            // Released so that the driving thread can queue more blocks while the function runs.
            lock.unlock();
            notify_.function(*owner_, MM_WOM_DONE, header);
            lock.lock();
        }
    }

    const WaveOutDeviceInfo device_;
    const PcmFormat format_;
    const WaveNotify notify_;
    // The worker alone calls Play and Discard; the driving thread calls Interrupt and
    // NoteBlockQueued under mutex_, and Finish after the join.
    std::unique_ptr<PcmSink> sink_;
    std::atomic<std::uint32_t>& volume_;
    const std::size_t pieceBytes_;
    WaveOut* owner_ = nullptr;

    std::mutex mutex_;
    std::condition_variable cv_;
    // Not owned; the front block stays here while its pieces play, which is what makes Close
    // refuse.
    std::deque<WaveHeader*> queue_;
    std::size_t offset_ = 0;  // bytes of the front block already played
    std::uint64_t generation_ = 0;
    std::uint64_t acknowledged_ = 0;
    bool stopping_ = false;
    // Set once and not cleared by Reset: later writes fail, and blocks already queued complete
    // unplayed.
    bool failed_ = false;
    bool workerEnded_ = false;
    std::atomic<bool> closed_{false};
    std::thread worker_;
};

// --- the public face -----------------------------------------------------------------

MmResult WaveOut::Open(std::unique_ptr<WaveOut>& device, int deviceNumber, const PcmFormat& format,
                       WaveNotify notify) {
    const auto info = FindWaveOutDevice(deviceNumber);
    if (!info) return kMmBadDevice;
    if (!IsPlayablePcm(format)) return kWaveBadFormat;
    if (notify.kind == WaveNotify::Kind::Thread && !HasMessageQueue(notify.threadId)) return kMmInvalidParam;
    if (notify.kind == WaveNotify::Kind::Function && !notify.function) return kMmInvalidParam;

    // Stays in force when a backend returns no sink without naming an error.
    MmResult error = kMmError;
    auto sink = OpenSink(*info, format, error);
    if (!sink) return error;
    std::unique_ptr<WaveOut> opened(new WaveOut(std::make_unique<Impl>(*info, format, std::move(notify), std::move(sink))));
    if (!opened->impl_->Start(opened.get())) return kMmError;  // the sink closes with the device
    // Assigned only on success, so a failed Open leaves the caller's pointer as it was.
    device = std::move(opened);
    return kMmOk;
}

WaveOut::WaveOut(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaveOut::~WaveOut() {
    if (!impl_->closed()) {
        // Empties the queue, without which Close would refuse and leave the worker running.
        impl_->Reset();
        impl_->Close();
    }
}

MmResult WaveOut::Prepare(WaveHeader& header) { return impl_->Prepare(header); }
MmResult WaveOut::Unprepare(WaveHeader& header) { return impl_->Unprepare(header); }
MmResult WaveOut::Write(WaveHeader& header) { return impl_->Write(header); }
MmResult WaveOut::Reset() { return impl_->Reset(); }
MmResult WaveOut::Close() { return impl_->Close(); }

MmResult WaveOut::SetVolume(std::uint32_t volume) {
    if (impl_->closed()) return kMmInvalidHandle;
    // Takes no lock, so it does not wait for a reset or a close in progress.
    impl_->volume().store(volume);
    return kMmOk;
}

MmResult WaveOut::GetVolume(std::uint32_t& volume) const {
    if (impl_->closed()) return kMmInvalidHandle;
    volume = impl_->volume().load();
    return kMmOk;
}

const PcmFormat& WaveOut::format() const { return impl_->format(); }
const WaveOutDeviceInfo& WaveOut::device() const { return impl_->device(); }

}  // namespace platform

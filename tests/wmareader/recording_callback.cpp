/*
 * Records what a reader delivers and lets a test wait for it. The reader's thread appends blocks,
 * PCM and statuses under one mutex and then wakes the waiters, while the test's thread receives
 * copies taken under the same mutex, so it can inspect them while delivery goes on. OpenWma
 * connects such a callback to a new reader.
 */
#include "recording_callback.h"

#include "wide_text.h"

namespace reader_testing {

wma::HResult RecordingCallback::QueryInterface(const void*, void** object) {
    if (object != nullptr) *object = nullptr;
    return wma::kNoInterface;
}

wma::HResult RecordingCallback::HandleSample(const std::uint8_t* data, std::uint32_t size, std::uint32_t timeMs) {
    if (stopped.load()) ++callsAfterStop;
    std::size_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = blocks_.size();
        blocks_.push_back({size, timeMs});
        pcm_.insert(pcm_.end(), data, data + size);
    }
    cv_.notify_all();
    // Called after the lock is released, so onSample may be slow or read the recording itself
    // without deadlock on the non-recursive mutex.
    return onSample ? onSample(number) : wma::kOk;
}

wma::HResult RecordingCallback::HandleStatus(std::int32_t status, wma::HResult result, void*) {
    if (stopped.load()) ++callsAfterStop;
    {
        std::lock_guard lock(mutex_);
        statuses_.push_back({status, result});
    }
    cv_.notify_all();
    return wma::kOk;
}

bool RecordingCallback::WaitForStatus(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return !statuses_.empty(); });
}

bool RecordingCallback::WaitForBlocks(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // A status also ends the wait, so a delivery that finishes with too few blocks returns false
    // at once instead of using up the limit.
    return cv_.wait_for(lock, limit, [&] { return blocks_.size() >= n || !statuses_.empty(); }) && blocks_.size() >= n;
}

Bytes RecordingCallback::Pcm() {
    std::lock_guard lock(mutex_);
    return pcm_;
}

std::vector<RecordingCallback::Block> RecordingCallback::BlockList() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::vector<RecordingCallback::Status> RecordingCallback::Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
}

void RecordingCallback::Forget() {
    std::lock_guard lock(mutex_);
    pcm_.clear();
    blocks_.clear();
    statuses_.clear();
}

ReaderPtr OpenWma(const std::string& path, wma::ReaderCallback& callback, wma::HResult* result) {
    const std::u16string wide = platform::WidenFileName(path);
    wma::WmaReader* reader = nullptr;
    const wma::HResult r = OpenReader(wide.c_str(), &callback, &reader, 0);
    if (result != nullptr) *result = r;
    // Negative results are failures.
    return ReaderPtr(r >= 0 ? reader : nullptr);
}

}  // namespace reader_testing

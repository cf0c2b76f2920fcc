// A reader callback object for tests: records the blocks and statuses a
// reader delivers, lets a test answer or act inside each call, and counts
// its references.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wma_reader.h"
#include "wav_file.h"

namespace reader_testing {

using testing_support::Bytes;

class RecordingCallback final : public wma::ReaderCallback {
public:
    struct Block {
        std::uint32_t size;
        std::uint32_t timeMs;
    };
    struct Status {
        std::int32_t status;
        wma::HResult result;
    };

    wma::HResult WMA_CALL QueryInterface(const void*, void** object) override;
    std::uint32_t WMA_CALL AddRef() override { return ++references; }
    std::uint32_t WMA_CALL Release() override { return --references; }
    wma::HResult WMA_CALL HandleSample(const std::uint8_t* data, std::uint32_t size, std::uint32_t timeMs) override;
    wma::HResult WMA_CALL HandleStatus(std::int32_t status, wma::HResult result, void* param) override;

    // Waits until the delivery ended with a status (or the time ran out).
    bool WaitForStatus(std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool WaitForBlocks(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));
    Bytes Pcm();
    std::vector<Block> BlockList();
    std::vector<Status> Statuses();
    void Forget();  // drops what was recorded

    // Called inside HandleSample with the block's number (from 0); its
    // answer is HandleSample's.
    std::function<wma::HResult(std::size_t)> onSample;
    std::atomic<std::uint32_t> references{1};
    std::atomic<int> callsAfterStop{0};
    std::atomic<bool> stopped{false};  // set by a test once StopStream returned

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    Bytes pcm_;
    std::vector<Block> blocks_;
    std::vector<Status> statuses_;
};

// A reader released when it goes out of scope.
struct ReleaseReader {
    void operator()(wma::WmaReader* reader) const {
        if (reader != nullptr) reader->Release();
    }
};
using ReaderPtr = std::unique_ptr<wma::WmaReader, ReleaseReader>;

// OpenReader with a UTF-8 path; null (and *result the answer) on a refusal.
ReaderPtr OpenWma(const std::string& path, wma::ReaderCallback& callback, wma::HResult* result = nullptr);

}  // namespace reader_testing

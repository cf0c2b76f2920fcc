/*
 * Static callbacks recover the capture from the context pointer and hand each block or action to a
 * member that records it under one mutex. A record is announced before the callback starts to
 * wait, so a rule can see the first block while the playback thread is still held in it. The
 * rule's thread sets and clears the hold flags, waits for counts and reads copies of the records
 * through the same mutex.
 */
#include "output_capture.h"

#include <algorithm>
#include <thread>

namespace dmodcheck {

namespace {

constexpr std::chrono::milliseconds kSlowBlock{5};

}  // namespace

DmBool DM_CALL OutputCapture::Data(void* data, int32_t bits, int32_t channels, int32_t rate, int32_t size,
                                   void* context) {
    return static_cast<OutputCapture*>(context)->OnData(data, {bits, channels, rate}, size);
}

DmBool DM_CALL OutputCapture::Action(DmBoolArg init, void* context) {
    // The low byte alone decides: 0x101 is a start, 0x100 an end.
    return static_cast<OutputCapture*>(context)->OnAction((init & 0xFF) != 0);
}

DmBool OutputCapture::OnData(const void* data, BlockFormat format, std::int32_t size) {
    std::unique_lock lock(mutex_);
    // 16 bits and 2 channels give 4 bytes, so a block of 4098 bytes is odd by 2. Fewer than 8 bits
    // give 0, which the check below catches before it would divide by it.
    const int frame = format.bits / 8 * format.channels;
    if (irregularity_.empty()) {
        if (data == nullptr || size <= 0) {
            irregularity_ = "block " + std::to_string(blocks_) + " of " + std::to_string(size) + " bytes at " +
                            (data == nullptr ? "null" : "an address");
        } else if (blocks_ > 0 && !(format == first_)) {
            irregularity_ = "block " + std::to_string(blocks_) + " changed the format";
        } else if (frame <= 0 || size % frame != 0) {
            irregularity_ = "block " + std::to_string(blocks_) + " of " + std::to_string(size) +
                            " bytes is no whole number of frames";
        }
    }
    if (blocks_ == 0) first_ = format;
    if (data != nullptr && size > 0) {
        const auto* byte = static_cast<const std::uint8_t*>(data);
        std::uint64_t blockHash = 14695981039346656037ull;
        for (std::int32_t i = 0; i < size; ++i) {
            // The running hash takes no notice of block borders, so the same data cut differently
            // gives the same value; blockHash starts afresh with each block.
            hash_ = (hash_ ^ byte[i]) * 1099511628211ull;
            blockHash = (blockHash ^ byte[i]) * 1099511628211ull;
        }
        blockHashes_.push_back(blockHash);
        bytes_ += static_cast<std::uint64_t>(size);
        largestBlock_ = std::max(largestBlock_, static_cast<std::uint32_t>(size));
    }
    // Null and empty blocks count too, so this can exceed the number of block hashes.
    ++blocks_;
    changed_.notify_all();
    // The wait gives up the mutex, so the rule can read records and call Release meanwhile. After
    // a timeout holding_ is still set, and the next block waits again.
    if (holding_) changed_.wait_for(lock, holdLimit_, [this] { return !holding_; });
    if (slow_) {
        // Sleeping with the mutex held would stall the rule's reads.
        lock.unlock();
        std::this_thread::sleep_for(kSlowBlock);
    }
    return 1;
}

DmBool OutputCapture::OnAction(bool start) {
    std::unique_lock lock(mutex_);
    actions_.push_back(start ? 1 : 0);
    changed_.notify_all();
    if (start && holdingStart_) changed_.wait_for(lock, holdLimit_, [this] { return !holdingStart_; });
    return 1;
}

void OutputCapture::Hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void OutputCapture::HoldStart() {
    std::lock_guard lock(mutex_);
    holdingStart_ = true;
}

void OutputCapture::Release() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        holdingStart_ = false;
    }
    changed_.notify_all();
}

void OutputCapture::LetGo() {
    {
        std::lock_guard lock(mutex_);
        // Nothing clears slow_ again, so a capture that was let go delays its blocks from then on.
        slow_ = true;
        holding_ = false;
        holdingStart_ = false;
    }
    changed_.notify_all();
}

bool OutputCapture::WaitForBlocks(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return blocks_ >= count; });
}

bool OutputCapture::WaitForOutputEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Looks at the last action alone: on a capture used for a second playback, the first one's end
    // satisfies this until the new start arrives.
    return changed_.wait_for(lock, limit, [&] { return !actions_.empty() && actions_.back() == 0; });
}

bool OutputCapture::WaitForActions(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return actions_.size() >= count; });
}

std::uint32_t OutputCapture::LargestBlock() {
    std::lock_guard lock(mutex_);
    return largestBlock_;
}

std::size_t OutputCapture::Blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::uint64_t OutputCapture::Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::uint64_t OutputCapture::Hash() {
    std::lock_guard lock(mutex_);
    return hash_;
}

std::vector<std::uint64_t> OutputCapture::BlockHashes() {
    std::lock_guard lock(mutex_);
    return blockHashes_;
}

std::vector<int> OutputCapture::Actions() {
    std::lock_guard lock(mutex_);
    return actions_;
}

BlockFormat OutputCapture::FirstFormat() {
    std::lock_guard lock(mutex_);
    return first_;
}

std::string OutputCapture::Irregularity() {
    std::lock_guard lock(mutex_);
    return irregularity_;
}

}  // namespace dmodcheck

// The caller's output callbacks of a checked module: they take the PCM blocks
// and the output's start and end, and can hold the playback thread inside the
// first block so that a rule finds the module playing. Called on the module's
// playback thread; every wait here ends by the hold limit at the latest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dmod.h"

namespace dmodcheck {

struct BlockFormat {
    std::int32_t bits = 0, channels = 0, rate = 0;
    bool operator==(const BlockFormat&) const = default;
};

class OutputCapture {
public:
    explicit OutputCapture(std::chrono::milliseconds holdLimit) : holdLimit_(holdLimit) {}

    static DmBool DM_CALL Data(void* data, int32_t bits, int32_t channels, int32_t rate, int32_t size, void* context);
    static DmBool DM_CALL Action(DmBoolArg init, void* context);

    // Data calls wait until Release or LetGo.
    void Hold();
    // The output's start (the action callback with init 1) waits until
    // Release or LetGo: DmPlay, which returns once the output is open, stays
    // inside the module meanwhile.
    void HoldStart();
    void Release();
    // Lets the blocks through slowly, so that a stop asked for now lands while
    // the stream still has blocks to give.
    void LetGo();

    bool WaitForBlocks(std::size_t count, std::chrono::milliseconds limit);
    bool WaitForOutputEnd(std::chrono::milliseconds limit);
    bool WaitForActions(std::size_t count, std::chrono::milliseconds limit);

    std::size_t Blocks();
    std::uint64_t Bytes();
    std::uint32_t LargestBlock();
    std::uint64_t Hash();        // of all bytes in order
    std::vector<std::uint64_t> BlockHashes();  // one per block, in order
    std::vector<int> Actions();  // 1 start, 0 end, in order
    BlockFormat FirstFormat();
    std::string Irregularity();  // the first odd block, "" when none

private:
    DmBool OnData(const void* data, BlockFormat format, std::int32_t size);
    DmBool OnAction(bool start);

    const std::chrono::milliseconds holdLimit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool holdingStart_ = false;
    bool slow_ = false;
    std::size_t blocks_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint32_t largestBlock_ = 0;
    std::uint64_t hash_ = 14695981039346656037ull;  // FNV-1a
    std::vector<std::uint64_t> blockHashes_;
    std::vector<int> actions_;
    BlockFormat first_;
    std::string irregularity_;
};

}  // namespace dmodcheck

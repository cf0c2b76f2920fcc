// The playing position, derived from the bytes delivered since the playback
// (re)started at a known time: exact however the blocks are cut, where
// summing each block's truncated milliseconds would lag (46 ms counted for
// every 46.44 ms block). A format of 0 bytes per second stays at its start.
//
// Restart runs while no block is delivered; Advance on the delivering
// thread. The position a caller reads is the atomic it writes.
#pragma once

#include <atomic>
#include <cstdint>

namespace asfdec {

class DeliveredPosition {
public:
    explicit DeliveredPosition(std::atomic<std::uint32_t>& positionMs) : positionMs_(positionMs) {}

    void Restart(std::uint32_t ms, std::uint64_t bytesPerSecond);
    // Counts a block: the position then stands at its end.
    void Advance(std::uint32_t size);
    // True when the end of the blocks counted lies past endLimitMs (kNoEndLimit: never).
    bool PastLimit(std::uint32_t endLimitMs) const;

private:
    std::atomic<std::uint32_t>& positionMs_;
    std::uint32_t startMs_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t bytesPerSecond_ = 0;
};

}  // namespace asfdec

/*
 * Turns a running byte count into milliseconds after a start time, and tests the same count
 * against an end limit.
 */
#include "delivered_position.h"

#include <algorithm>

#include "sample_time.h"  // kMaxMs
#include "stream_settings.h"

namespace asfdec {

void DeliveredPosition::Restart(std::uint32_t ms, std::uint64_t bytesPerSecond) {
    startMs_ = ms;
    bytes_ = 0;
    bytesPerSecond_ = bytesPerSecond;
    positionMs_.store(ms);
}

void DeliveredPosition::Advance(std::uint32_t size) {
    bytes_ += size;
    if (bytesPerSecond_ == 0) return;
    const std::uint64_t elapsedMs = bytes_ * 1000 / bytesPerSecond_;
    positionMs_.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(startMs_ + elapsedMs, platform::kMaxMs)));
}

bool DeliveredPosition::PastLimit(std::uint32_t endLimitMs) const {
    if (bytesPerSecond_ == 0 || endLimitMs == dmkit::kNoEndLimit) return false;
    if (endLimitMs < startMs_) return true;
    // Compared as products, so no division rounds: from 0 ms at 176400 bytes per second, a 1000 ms
    // limit is passed at 176401 bytes, not at 176400.
    return bytes_ * 1000 > static_cast<std::uint64_t>(endLimitMs - startMs_) * bytesPerSecond_;
}

}  // namespace asfdec

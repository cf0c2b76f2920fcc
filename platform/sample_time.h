// Milliseconds and sample frames. A time maps to the first frame at or after
// it, so that the frame of a time maps back to the same millisecond.
#pragma once

#include <cstdint>

namespace platform {

// Largest millisecond count a module carries (a signed 32-bit value).
inline constexpr std::uint32_t kMaxMs = 0x7FFFFFFFu;

constexpr std::uint64_t FrameAtMs(std::uint32_t ms, std::uint32_t rate) {
    return (static_cast<std::uint64_t>(ms) * rate + 999) / 1000;
}

// Whole milliseconds before frame (truncated), at most kMaxMs; 0 for rate 0.
constexpr std::uint32_t MsAtFrame(std::uint64_t frame, std::uint32_t rate) {
    if (rate == 0) return 0;
    const std::uint64_t seconds = frame / rate;
    if (seconds > kMaxMs / 1000) return kMaxMs;
    const std::uint64_t ms = seconds * 1000 + frame % rate * 1000 / rate;
    return ms > kMaxMs ? kMaxMs : static_cast<std::uint32_t>(ms);
}

}  // namespace platform

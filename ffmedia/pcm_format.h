// The PCM the decoder delivers: interleaved signed little-endian samples of
// 16, 24 (packed in three bytes) or 32 bits, channels in WAV order.
#pragma once

#include <cstdint>

namespace ffmedia {

struct PcmFormat {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 16;

    std::uint32_t FrameBytes() const { return channels * (bits / 8); }
    std::uint64_t BytesPerSecond() const { return static_cast<std::uint64_t>(rate) * FrameBytes(); }
};

// Which sample size the decoder delivers.
enum class SampleDepth {
    Pcm16,           // 16 bits whatever the source
    LosslessSource,  // a lossless source keeps its own depth above 16 bits (24 or 32); others 16
};

}  // namespace ffmedia

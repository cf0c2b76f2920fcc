/*
 * Interleaves separate channel arrays into little-endian WAV words.
 */
#include "pcm_packing.h"

namespace flacdec {

void PackFrames(const std::int32_t* const channelSamples[], std::uint32_t channels, std::size_t frames,
                std::uint32_t sourceBits, std::uint8_t* out) {
    const std::uint32_t bytes = ContainerBits(sourceBits) / 8;
    // A 12-bit source takes 2 bytes and shifts by 4, so -1 becomes 0xFFF0, written as F0 FF.
    const std::uint32_t shift = bytes * 8 - sourceBits;
    // 8-bit WAV is unsigned: the sign bit flips.
    const std::uint32_t flip = bytes == 1 ? 0x80u : 0u;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            // The cast comes first because left-shifting a negative signed value is undefined
            // before C++20.
            const std::uint32_t word = (static_cast<std::uint32_t>(channelSamples[c][i]) << shift) ^ flip;
            for (std::uint32_t b = 0; b < bytes; ++b) *out++ = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
}

}  // namespace flacdec

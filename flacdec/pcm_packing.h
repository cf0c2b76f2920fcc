// FLAC's decoded samples (one array of 32-bit integers per channel, the
// source depth right-aligned) as WAV PCM: interleaved little-endian words of
// 8, 16, 24 or 32 bits. A depth between those fills the next wider word from
// its top, as WAV wants valid bits placed; 8-bit words are unsigned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flacdec {

// The word size for a source depth of 1 to 32 bits.
constexpr std::uint32_t ContainerBits(std::uint32_t sourceBits) { return (sourceBits + 7) / 8 * 8; }

// Writes frames frames of channels channels into out, which holds
// frames * channels * ContainerBits(sourceBits) / 8 bytes.
void PackFrames(const std::int32_t* const channelSamples[], std::uint32_t channels, std::size_t frames,
                std::uint32_t sourceBits, std::uint8_t* out);

}  // namespace flacdec

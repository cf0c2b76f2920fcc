#include "vorbis_channel_order.h"

#include <array>
#include <cstring>

namespace dmkit {

namespace {

constexpr std::size_t kMaxMapped = 8;
constexpr std::size_t kSampleBytes = 2;

// For each channel count, the Vorbis channel that each WAV channel takes.
// Vorbis:  3 L C R; 4 FL FR BL BR; 5 FL C FR BL BR; 6 FL C FR BL BR LFE;
//          7 FL C FR SL SR BC LFE; 8 FL C FR SL SR BL BR LFE.
// WAV:     3 FL FR FC; 4 FL FR BL BR; 5 FL FR FC BL BR; 6 FL FR FC LFE BL BR;
//          7 FL FR FC LFE BC SL SR; 8 FL FR FC LFE BL BR SL SR.
constexpr std::array<std::array<std::uint8_t, kMaxMapped>, kMaxMapped + 1> kWavFromVorbis{{
    {},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
}};

}  // namespace

void VorbisToWavOrder(std::uint8_t* pcm, std::size_t bytes, std::uint32_t channels) {
    if (channels < 3 || channels > kMaxMapped) return;
    const auto& map = kWavFromVorbis[channels];
    const std::size_t frameBytes = channels * kSampleBytes;
    std::array<std::uint8_t, kMaxMapped * kSampleBytes> frame{};
    for (std::size_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
        std::memcpy(frame.data(), pcm + at, frameBytes);
        for (std::size_t c = 0; c < channels; ++c) {
            std::memcpy(pcm + at + c * kSampleBytes, frame.data() + map[c] * kSampleBytes, kSampleBytes);
        }
    }
}

}  // namespace dmkit

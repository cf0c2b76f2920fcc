/*
 * Computes the derived fields of a PCM format and checks a format as a whole. MakePcmFormat
 * refuses nothing, so a caller learns only from IsPlayablePcm whether the result can be used.
 */
#include "pcm_format.h"

#include <algorithm>

namespace platform {

namespace {
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 768000;
constexpr std::uint32_t kMaxChannels = 8;
}  // namespace

PcmFormat MakePcmFormat(std::uint32_t channels, std::uint32_t samplesPerSec, std::uint32_t bitsPerSample) {
    // Out-of-range values saturate rather than wrap, so that nonsense never
    // turns into a playable format (65537 channels must not become 1).
    constexpr std::uint32_t kMax16 = 0xFFFF;
    PcmFormat f;
    f.channels = static_cast<std::uint16_t>(std::min(channels, kMax16));
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = static_cast<std::uint16_t>(std::min(bitsPerSample, kMax16));
    // Whole bytes per sample times channels: 24 bits and 2 channels give 3 * 2 = 6.
    f.blockAlign = static_cast<std::uint16_t>(f.bitsPerSample / 8 * f.channels);
    f.avgBytesPerSec = f.blockAlign * samplesPerSec;
    return f;
}

bool IsPlayablePcm(const PcmFormat& f) {
    const auto bits = f.bitsPerSample;
    // The limits on bits, channels and rate keep the last product within 32 bits: at most 4 * 8 *
    // 768000 = 24576000.
    return f.formatTag == kPcmFormatTag && (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           f.channels >= 1 && f.channels <= kMaxChannels && f.samplesPerSec >= kMinRate &&
           f.samplesPerSec <= kMaxRate && f.blockAlign == bits / 8 * f.channels &&
           f.avgBytesPerSec == static_cast<std::uint32_t>(f.blockAlign) * f.samplesPerSec;
}

}  // namespace platform

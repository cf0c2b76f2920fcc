#include "pcm_format.h"

namespace platform {

namespace {
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 768000;
constexpr std::uint32_t kMaxChannels = 8;
}  // namespace

PcmFormat MakePcmFormat(std::uint32_t channels, std::uint32_t samplesPerSec, std::uint32_t bitsPerSample) {
    PcmFormat f;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    f.blockAlign = static_cast<std::uint16_t>(bitsPerSample / 8 * channels);
    f.avgBytesPerSec = f.blockAlign * samplesPerSec;
    return f;
}

bool IsPlayablePcm(const PcmFormat& f) {
    const auto bits = f.bitsPerSample;
    return f.formatTag == kPcmFormatTag && (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           f.channels >= 1 && f.channels <= kMaxChannels && f.samplesPerSec >= kMinRate &&
           f.samplesPerSec <= kMaxRate && f.blockAlign == bits / 8 * f.channels &&
           f.avgBytesPerSec == static_cast<std::uint32_t>(f.blockAlign) * f.samplesPerSec;
}

}  // namespace platform

// The PCM format a wave-out device is opened with.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kPcmFormatTag = 1;

struct PcmFormat {
    std::uint16_t formatTag = kPcmFormatTag;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 176400;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t extraSize = 0;

    bool operator==(const PcmFormat&) const = default;
};

// A format with the derived fields (block align, bytes per second) filled in.
PcmFormat MakePcmFormat(std::uint32_t channels, std::uint32_t samplesPerSec, std::uint32_t bitsPerSample);

// Whether the devices can play it: integer PCM of 8, 16, 24 or 32 bits, 1 to
// 8 channels, a sensible rate, and derived fields that agree with the rest
// (a device paces itself by them).
bool IsPlayablePcm(const PcmFormat& format);

}  // namespace platform

// Device volume as a gain on the samples, so that every backend (the null
// device included) honours it the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcm_format.h"

namespace platform {

inline constexpr std::uint32_t kFullVolume = 0xFFFFFFFFu;

constexpr std::uint16_t LeftLevel(std::uint32_t volume) { return static_cast<std::uint16_t>(volume & 0xFFFF); }
constexpr std::uint16_t RightLevel(std::uint32_t volume) { return static_cast<std::uint16_t>(volume >> 16); }

// Scales each sample in place by level / 0xFFFF: the low 16 bits of volume
// for the left channels (even channel numbers, and a mono stream), the high
// 16 bits for the right ones (odd numbers). Products truncate toward zero.
// A trailing part of a sample is left alone.
void ApplyVolume(std::uint8_t* data, std::size_t size, const PcmFormat& format, std::uint32_t volume);

}  // namespace platform

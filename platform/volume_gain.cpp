/*
 * Turns a packed 32-bit volume into a gain on interleaved little-endian PCM of one to four bytes a
 * sample: each sample is widened to a signed 64-bit value, multiplied, and written back in its own
 * width.
 */
#include "volume_gain.h"

namespace platform {

namespace {

constexpr std::int64_t kLevelScale = 0xFFFF;

std::int64_t ReadSample(const std::uint8_t* p, unsigned bytes) {
    switch (bytes) {
        case 1: return static_cast<std::int64_t>(p[0]) - 128;  // 8-bit PCM is unsigned
        case 2: return static_cast<std::int16_t>(p[0] | (p[1] << 8));
        case 3: {
            const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            // Flipping the sign bit and then subtracting it turns 0xFFFFFF into 0x7FFFFF -
            // 0x800000 = -1.
            return (v ^ 0x800000) - 0x800000;  // sign-extend 24 bits
        }
        default:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                              (static_cast<std::uint32_t>(p[2]) << 16) |
                                              (static_cast<std::uint32_t>(p[3]) << 24));
    }
}

void WriteSample(std::uint8_t* p, unsigned bytes, std::int64_t value) {
    if (bytes == 1) {
        p[0] = static_cast<std::uint8_t>(value + 128);
        return;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    for (unsigned i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

void ApplyVolume(std::uint8_t* data, std::size_t size, const PcmFormat& format, std::uint32_t volume) {
    if (volume == kFullVolume || format.channels == 0) return;
    const unsigned bytes = format.bitsPerSample / 8;
    if (bytes == 0 || bytes > 4) return;
    const std::int64_t levels[2] = {LeftLevel(volume), RightLevel(volume)};
    const std::size_t samples = size / bytes;
    for (std::size_t i = 0; i < samples; ++i) {
        // With four channels, samples 0 and 2 of a frame take the left level, 1 and 3 the right.
        const std::int64_t level = levels[(i % format.channels) % 2];
        if (level == kLevelScale) continue;
        std::uint8_t* p = data + i * bytes;
        // A level is at most 0xFFFF, so the result cannot outgrow the sample's width; -3 at level
        // 0x8000 gives -98304 / 65535 = -1.
        WriteSample(p, bytes, ReadSample(p, bytes) * level / kLevelScale);
    }
}

}  // namespace platform

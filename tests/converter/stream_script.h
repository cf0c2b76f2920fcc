// The test streams of the converter tests: a small text file that tells the
// stream-script module what to deliver and how to fail, and the PCM it
// delivers (shared by the module and the tests that check its output).
//
//   dmod test stream               first line: anything else is no stream
//   rate 8000 | channels 1         the format (16-bit PCM), default 44100 Hz stereo
//   frames N                       PCM frames delivered
//   duration MS                    what DmGetSize answers; default: the frames'
//   refuse open CODE [MODULE]      DmOpen refuses with CODE (only the module
//                                  named MODULE when one is named)
//   refuse init [MODULE]           DmInitStream refuses (errInput)
//   end-error CODE                 after the frames the playback ends with CODE
//   pace MS                        a pause after each block
//   seek-drift N                   a seek lands N frames past its target
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stream_script {

inline constexpr const char* kMagicLine = "dmod test stream";

// Sample value of one channel of one frame: a saw tone, different per channel.
inline std::int16_t SampleAt(std::uint64_t frame, std::uint32_t channel) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>((frame * (3 + channel)) % 2000) * 8 - 8000);
}

// The little-endian PCM bytes of frames [first, first + count).
inline std::string PcmBytes(std::uint64_t first, std::uint64_t count, std::uint32_t channels) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count * channels * 2));
    for (std::uint64_t f = first; f < first + count; ++f) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const auto v = static_cast<std::uint16_t>(SampleAt(f, c));
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    }
    return bytes;
}

}  // namespace stream_script

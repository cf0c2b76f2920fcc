// Ogg Vorbis files made by the real encoder for the converter tests, and the
// reference decoder's PCM for them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "wav_file.h"

namespace converter_tests {

using testing_support::Bytes;

// Encodes a generated tone (one second by default) to path with oggenc.
inline void MakeOgg(const std::string& path, std::uint32_t seed, std::size_t frames = 44100,
                    const testing_support::PcmFormat& format = {}) {
    const std::size_t frameBytes = format.channels * 2u;
    Bytes pcm(frames * frameBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(8000.0 * ((i * (seed + 3)) % 200) / 200.0 - 4000.0);
        for (std::size_t c = 0; c < format.channels; ++c) {
            pcm[i * frameBytes + c * 2] = static_cast<std::uint8_t>(v);
            pcm[i * frameBytes + c * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    const std::string wav = path + ".src.wav";
    testing_support::WriteFile(wav, testing_support::CanonicalWav(format, pcm));
    const std::string cmd = "oggenc -Q -q 3 -o '" + path + "' '" + wav + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("oggenc failed");
    std::remove(wav.c_str());
}

// The data chunk of a WAV file (searched, so any header layout works).
inline Bytes WavData(const std::string& path) {
    const Bytes file = testing_support::ReadFile(path);
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = testing_support::Le32At(file, at + 4);
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
            const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at) + 8, file.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at += 8 + size + (size & 1u);
    }
    return {};
}

// What the reference decoder writes for the same file.
inline Bytes ReferencePcm(const std::string& ogg) {
    const std::string out = ogg + ".ref.wav";
    const std::string cmd = "oggdec -Q -o '" + out + "' '" + ogg + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("oggdec failed");
    Bytes pcm = WavData(out);
    std::remove(out.c_str());
    return pcm;
}

}  // namespace converter_tests

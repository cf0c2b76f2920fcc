// Reading what a looping buffer played: the stream made free of the silence
// byte, so that silence inserted in it shows, and the heard sound cut into
// frames with the silent ones left out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundbuffer_test {

// The same stream without the silence byte.
inline std::vector<std::uint8_t> Without(std::uint8_t silence, std::vector<std::uint8_t> bytes) {
    for (auto& b : bytes) b = b == silence ? static_cast<std::uint8_t>(silence + 1) : b;
    return bytes;
}

// The heard frames that are not silence: the leading buffer, the gaps where
// the staging buffer ran dry and the end fall away whole, and a frame split
// by silence stays, so that it shows.
inline std::vector<std::uint8_t> WithoutSilentFrames(const std::vector<std::uint8_t>& heard, std::size_t frame,
                                                     std::uint8_t silence) {
    std::vector<std::uint8_t> sound;
    for (std::size_t at = 0; at + frame <= heard.size(); at += frame) {
        const auto from = heard.begin() + static_cast<std::ptrdiff_t>(at);
        const auto to = from + static_cast<std::ptrdiff_t>(frame);
        if (!std::all_of(from, to, [silence](std::uint8_t b) { return b == silence; })) sound.insert(sound.end(), from, to);
    }
    return sound;
}

}  // namespace soundbuffer_test

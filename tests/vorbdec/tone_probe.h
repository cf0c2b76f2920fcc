// Which of a few known tones dominates one channel of 16-bit interleaved
// PCM: a channel's identity survives lossy coding, its exact samples do not.
#pragma once

#include <cstddef>
#include <vector>

#include "wav_file.h"

namespace vorbis_testing {

struct InterleavedPcm {
    const testing_support::Bytes& bytes;  // 16-bit signed little-endian
    unsigned channels;
    unsigned rate;
};

// The index in tonesHz of the strongest tone in the channel (Goertzel power).
std::size_t DominantTone(const InterleavedPcm& pcm, unsigned channel, const std::vector<double>& tonesHz);

}  // namespace vorbis_testing

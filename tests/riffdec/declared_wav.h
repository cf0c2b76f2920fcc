// Canonical WAV files (44-byte header) whose data chunk declares a size other
// than the bytes that follow: files cut off, streaming writers' 0 and
// 0xFFFFFFFF, and headers of sparse files far larger than their test.
#pragma once

#include <cstdint>

#include "wav_file.h"

namespace riffdec_testing {

inline testing_support::Bytes DeclaringDataSize(const testing_support::PcmFormat& f,
                                                const testing_support::Bytes& pcm, std::uint32_t declared) {
    testing_support::Bytes file = testing_support::CanonicalWav(f, pcm);
    for (int i = 0; i < 4; ++i) file[40 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
    return file;
}

}  // namespace riffdec_testing

// The example tone module's input files and the PCM they describe, computed
// here on their own: a sine at half the full scale, the same 16-bit sample on
// every channel.
#pragma once

#include <cstdint>
#include <string>

#include "temp_dir.h"
#include "wav_file.h"

namespace sdk_test {

struct ToneDescription {
    double frequency;
    double seconds;
    std::uint32_t rate;
    std::uint16_t channels;
    std::string title;
};

// Writes the description as a *.tone file dir/name; its path.
std::string WriteTone(const testing_support::TempDir& dir, const std::string& name, const ToneDescription& tone);

// The little-endian PCM of the whole tone.
testing_support::Bytes TonePcm(const ToneDescription& tone);

}  // namespace sdk_test

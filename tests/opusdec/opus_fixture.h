// Ogg Opus fixtures for the module's tests: tones encoded by the reference
// encoder (opusenc), what the reference decoder (opusdec, undithered, at
// 48 kHz) makes of a file, and a stream with an output gain in its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ogg_fixture.h"
#include "temp_dir.h"
#include "wav_file.h"

namespace opus_testing {

using testing_support::Bytes;

// Encodes the WAV bytes with opusenc (options before the file names) into
// dir/name. Fails the current test when the encoder fails.
std::string EncodeOpus(const testing_support::TempDir& dir, const std::string& name, const Bytes& wav,
                       const std::vector<std::string>& options = {});

// The PCM bytes `opusdec --no-dither --rate 48000` writes for the file (its
// WAV's data chunk, channels in WAV order).
Bytes OpusdecPcm(const std::string& opusPath);

// The stream with its OpusHead output gain set to gainQ8 (dB in 1/256 steps)
// and the first page's checksum made right again.
Bytes WithOutputGain(const Bytes& opus, std::int16_t gainQ8);

// Bytes of a and then b: two streams one after the other make a chain.
Bytes Joined(const Bytes& a, const Bytes& b);

}  // namespace opus_testing

// FLAC fixtures for the module's tests: tones made by sox, encoded by the
// reference encoder (flac, native or Ogg), what flac -d makes of them, and
// streams whose STREAMINFO is altered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "wav_file.h"

namespace flac_testing {

using testing_support::Bytes;

struct Source {
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    double seconds;
};

// dir/name, a sox tone of the source's format (another pitch on each
// channel, a little noise) encoded by flac with the extra options
// ("--ogg" for Ogg FLAC, "-T NAME=value" for a comment). Fails the current
// test when a tool fails.
std::string EncodeFlac(const testing_support::TempDir& dir, const std::string& name, const Source& source,
                       const std::vector<std::string>& options = {});

// The file flac -d writes for the FLAC file (the WAV's bytes).
Bytes FlacDecodedWav(const std::string& flacPath);

// The stream with STREAMINFO's sample count set to 0 ("unknown").
Bytes WithoutLength(Bytes flac);
// The stream with one byte of STREAMINFO's MD5 signature changed.
Bytes WithWrongMd5(Bytes flac);

}  // namespace flac_testing

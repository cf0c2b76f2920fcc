// Media fixtures for the FFmpeg layer and the pieces on it: tones encoded by
// ffmpeg, the PCM ffmpeg decodes from a file, and bytes in memory behind
// the layer's ByteSource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memory_source.h"
#include "temp_dir.h"
#include "wav_file.h"

namespace media_testing {


struct Tone {
    std::uint32_t rate = 44100;
    std::uint32_t channels = 2;
    double seconds = 3.0;
};

// Encodes a tone (another pitch on each channel, so that a swap shows) with
// ffmpeg and the given output options (codec, metadata) into dir/name.
// Fails the current test when ffmpeg fails.
std::string EncodeTone(const testing_support::TempDir& dir, const std::string& name, const Tone& tone,
                       const std::vector<std::string>& options);

// The PCM "ffmpeg -i path -f rawFormat" writes ("s16le", "s24le").
Bytes FfmpegPcm(const std::string& path, const std::string& rawFormat = "s16le");

// The bytes from byte offset at (clamped), up to n of them (all when n is 0).
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t n = 0);

// Largest difference between the 16-bit samples of got and of reference
// from byte offset at; nothing when reference has too few bytes.
std::optional<int> MaxSampleDifference(const Bytes& got, const Bytes& reference, std::size_t at);

}  // namespace media_testing

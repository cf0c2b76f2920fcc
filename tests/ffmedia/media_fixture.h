// Media fixtures for the FFmpeg layer and the pieces on it: tones encoded by
// ffmpeg, the PCM ffmpeg decodes from a file, and bytes in memory behind
// the layer's ByteSource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "temp_dir.h"
#include "wav_file.h"

namespace media_testing {

using testing_support::Bytes;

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

// Bytes in memory as a ByteSource. A read that reaches failAt fails.
struct MemorySource final : ffmedia::ByteSource {
    MemorySource(Bytes data, bool seekable) : bytes(std::move(data)), canSeek(seekable) {}

    std::int64_t Read(std::uint8_t* buffer, std::size_t size) override;
    bool CanSeek() const override { return canSeek; }
    bool SeekTo(std::int64_t offset) override;
    std::optional<std::int64_t> Size() override;

    Bytes bytes;
    bool canSeek;
    std::size_t at = 0;
    std::size_t failAt = SIZE_MAX;
};

}  // namespace media_testing

// Small RIFF/WAVE files for tests: a canonical PCM file from a format and
// samples, chunk by chunk for odd layouts, and reading files back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct PcmFormat {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
};

// Deterministic, non-repeating PCM bytes (so a misplaced block shows).
Bytes PatternBytes(std::size_t count, std::uint32_t seed = 1);

// The contents of a 16- or 18-byte fmt chunk.
Bytes FmtChunkBody(const PcmFormat& f, bool withExtensionSize = false);
// id + little-endian size + body (+ pad byte for odd sizes unless told not to).
Bytes Chunk(const char* id, const Bytes& body, bool pad = true);
// "RIFF" size "WAVE" followed by the chunks.
Bytes RiffWave(const std::vector<Bytes>& chunks);
// The canonical 44-byte header file.
Bytes CanonicalWav(const PcmFormat& f, const Bytes& pcm);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

void PutLe16(Bytes& out, std::uint16_t v);
void PutLe32(Bytes& out, std::uint32_t v);
std::uint32_t Le32At(const Bytes& b, std::size_t at);
std::uint16_t Le16At(const Bytes& b, std::size_t at);

}  // namespace testing_support

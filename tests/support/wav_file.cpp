/*
 * Builds RIFF/WAVE bytes from the inside out: little-endian fields make a fmt body, Chunk wraps a
 * body with its id and size, and RiffWave joins finished chunks under one header. Files are
 * written and read whole, as raw bytes.
 */
#include "wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

void PutLe16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t Le32At(const Bytes& b, std::size_t at) {
    // The top byte is widened first because a byte promotes to int, where a shift by 24 could
    // reach the sign bit. at() throws when the range runs past the end.
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

std::uint16_t Le16At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
    Bytes out(count);
    // A xorshift state of zero would stay zero; the added constant keeps seed 0 from starting
    // there. Equal seeds give equal bytes, so a shorter pattern is a prefix of a longer one.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

Bytes FmtChunkBody(const PcmFormat& f, bool withExtensionSize) {
    Bytes b;
    PutLe16(b, f.tag);
    PutLe16(b, f.channels);
    PutLe32(b, f.rate);
    // For the default format this is 44100 * 2 * 2 = 176400 bytes a second, and the next field is
    // 4 bytes a frame.
    PutLe32(b, f.rate * f.channels * (f.bits / 8));
    PutLe16(b, static_cast<std::uint16_t>(f.channels * (f.bits / 8)));
    PutLe16(b, f.bits);
    if (withExtensionSize) PutLe16(b, 0);
    return b;
}

Bytes Chunk(const char* id, const Bytes& body, bool pad) {
    Bytes out(id, id + 4);
    // The size leaves out the pad byte: a 3-byte body records 3 but takes 12 bytes with id, size
    // and pad.
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) out.push_back(0);
    return out;
}

Bytes RiffWave(const std::vector<Bytes>& chunks) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    // Counts "WAVE" and the chunks but not the 8 bytes before them: 100 bytes of PCM in a
    // canonical file give 136 here and 144 in all.
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes CanonicalWav(const PcmFormat& f, const Bytes& pcm) {
    return RiffWave({Chunk("fmt ", FmtChunkBody(f)), Chunk("data", pcm)});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends up here too, since writing to a failed stream leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, just like one with no bytes.
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support

/*
 * Loads a WAV file whole and walks its chunks up to the first data chunk, picking up the format on
 * the way. ReadWav throws nothing of its own for a malformed file: it puts the reason in problem,
 * which callers must look at before they use the rest.
 */
#include "wav_contents.h"

#include <fstream>
#include <iterator>

namespace dmodcheck {

namespace {

std::uint32_t Le(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    // Runs from the last byte down, so the first ends up lowest: 44 AC 00 00 gives 44100.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace

WavContents ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty and is reported below with 0 bytes.
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    WavContents wav;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) {
        wav.problem = "no RIFF/WAVE file (" + std::to_string(file.size()) + " bytes)";
        return wav;
    }
    // The RIFF size leaves out its own 8-byte header: a 44-byte file states 36.
    if (Le(file, 4, 4) != file.size() - 8) {
        wav.problem = "the RIFF size " + std::to_string(Le(file, 4, 4)) + " does not match the file's " + std::to_string(file.size());
        return wav;
    }
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = Le(file, at + 4, 4);
        // A chunk reaching past the end stops the walk, so a truncated data chunk ends as "no
        // complete data chunk".
        if (at + 8 + size > file.size()) break;
        if (file.compare(at, 4, "fmt ") == 0 && size >= 16) {
            wav.format = {static_cast<std::int32_t>(Le(file, at + 22, 2)),
                          static_cast<std::int32_t>(Le(file, at + 10, 2)),
                          static_cast<std::int32_t>(Le(file, at + 12, 4))};
            haveFormat = true;
        } else if (file.compare(at, 4, "data") == 0) {
            if (!haveFormat) wav.problem = "the data chunk comes before the fmt chunk";
            wav.data = file.substr(at + 8, size);
            return wav;
        }
        // Chunks start at even offsets: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1u);
    }
    wav.problem = "no complete data chunk";
    return wav;
}

std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace dmodcheck

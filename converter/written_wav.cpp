#include "written_wav.h"

#include <array>
#include <cstring>
#include <fstream>

namespace converter {

namespace {

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint64_t kByteRateOffset = 8;  // within the "fmt " chunk's body

}  // namespace

std::optional<WrittenWav> ReadWrittenWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    std::array<unsigned char, 12> riff{};
    in.seekg(0);
    if (fileSize < riff.size() || !in.read(reinterpret_cast<char*>(riff.data()), riff.size())) return std::nullopt;
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0 ||
        Le32(riff.data() + 4) != fileSize - 8) {
        return std::nullopt;
    }
    WrittenWav wav;
    bool haveFormat = false;
    for (std::uint64_t at = riff.size(); at + 8 <= fileSize;) {
        std::array<unsigned char, 8> head{};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
        const std::uint64_t size = Le32(head.data() + 4);
        if (at + 8 + size > fileSize) return std::nullopt;
        if (std::memcmp(head.data(), "fmt ", 4) == 0 && size >= 16) {
            std::array<unsigned char, 4> rate{};
            in.seekg(static_cast<std::streamoff>(at + 8 + kByteRateOffset));
            if (!in.read(reinterpret_cast<char*>(rate.data()), rate.size())) return std::nullopt;
            wav.bytesPerSecond = Le32(rate.data());
            haveFormat = true;
        }
        if (std::memcmp(head.data(), "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            wav.dataBytes = size;
            return wav;
        }
        at += 8 + size + (size & 1u);
    }
    return std::nullopt;
}

}  // namespace converter

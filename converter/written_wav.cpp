/*
 * Checks a WAV file's header against its real length and extracts the data size and byte rate.
 * ReadWrittenWav reads the RIFF or RF64 header, takes the 64-bit sizes from "ds64" if needed, then
 * walks the chunks up to "data". Reader bounds each read by the file size, so a truncated file
 * gives nullopt.
 */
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

// The low half comes first: bytes 0 0 0 0 1 0 0 0 give 4294967296.
std::uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32; }

// The format tag (2 bytes), channel count (2) and sample rate (4) come before it. 16-bit stereo at
// 44100 Hz holds 176400 here.
constexpr std::uint64_t kByteRateOffset = 8;  // within the "fmt " chunk's body
// Marks a 32-bit size field whose real value stands in the "ds64" chunk.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;
constexpr std::uint32_t kDs64Fields = 24;  // 64-bit RIFF size, data size, sample count

class Reader {
public:
    explicit Reader(const std::string& path) : in_(path, std::ios::binary | std::ios::ate) {
        if (in_) size_ = static_cast<std::uint64_t>(in_.tellg());
    }
    std::uint64_t size() const { return size_; }
    template <std::size_t N>
    bool ReadAt(std::uint64_t at, std::array<unsigned char, N>& out) {
        if (at + N > size_) return false;
        in_.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(in_.read(reinterpret_cast<char*>(out.data()), N));
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

}  // namespace

std::optional<WrittenWav> ReadWrittenWav(const std::string& path) {
    Reader in(path);
    const std::uint64_t fileSize = in.size();
    std::array<unsigned char, 12> riff{};
    if (!in.ReadAt(0, riff) || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) return std::nullopt;
    const bool rf64 = std::memcmp(riff.data(), "RF64", 4) == 0;
    if (!rf64 && std::memcmp(riff.data(), "RIFF", 4) != 0) return std::nullopt;

    std::uint64_t riffSize = Le32(riff.data() + 4);
    std::uint64_t dataSize64 = 0;
    std::uint64_t at = riff.size();
    if (rf64) {
        // The 64-bit sizes stand in the "ds64" chunk, which comes first.
        std::array<unsigned char, 8 + kDs64Fields> ds64{};
        if (riffSize != kSizeInDs64 || !in.ReadAt(at, ds64) || std::memcmp(ds64.data(), "ds64", 4) != 0 ||
            Le32(ds64.data() + 4) < kDs64Fields) {
            return std::nullopt;
        }
        riffSize = Le64(ds64.data() + 8);
        dataSize64 = Le64(ds64.data() + 16);
    }
    // The RIFF size leaves out its own 8-byte head: a 1044-byte file must say 1036. The
    // subtraction cannot wrap, as 12 bytes were read above.
    if (riffSize != fileSize - 8) return std::nullopt;

    WrittenWav wav;
    bool haveFormat = false;
    while (at + 8 <= fileSize) {
        std::array<unsigned char, 8> head{};
        if (!in.ReadAt(at, head)) return std::nullopt;
        const bool isData = std::memcmp(head.data(), "data", 4) == 0;
        std::uint64_t size = Le32(head.data() + 4);
        // Only RF64 gives the marker this meaning; in a plain RIFF file it is taken as a literal
        // size.
        if (rf64 && isData && size == kSizeInDs64) size = dataSize64;
        if (at + 8 + size > fileSize) return std::nullopt;
        if (std::memcmp(head.data(), "fmt ", 4) == 0 && size >= 16) {
            std::array<unsigned char, 4> rate{};
            if (!in.ReadAt(at + 8 + kByteRateOffset, rate)) return std::nullopt;
            wav.bytesPerSecond = Le32(rate.data());
            haveFormat = true;
        }
        if (isData) {
            // "fmt " has to come before "data", as the walk ends here.
            if (!haveFormat) return std::nullopt;
            wav.dataBytes = size;
            return wav;
        }
        // Chunks are padded to even length: one of 5 bytes at offset 12 puts the next at 12 + 8 +
        // 5 + 1 = 26.
        at += 8 + size + (size & 1u);
    }
    return std::nullopt;
}

}  // namespace converter

// What an ASF file's header states about its length, from its File
// Properties object: the play duration less the preroll, and how long one
// data packet plays at the file's bit rate. FFmpeg keeps the stated duration
// only while the file's size matches the header's, so that a file cut short
// would otherwise read as long as what is left of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wmareader {

struct StatedLength {
    std::uint32_t durationMs = 0;
    std::uint32_t packetMs = 0;  // 0 when the header gives no bit rate
};

// From the bytes of the file's start (the whole header object, or as much
// of it as there is). Nothing for a broadcast file, one that states no
// duration, or bytes that hold no File Properties object.
std::optional<StatedLength> ReadStatedLength(std::span<const std::uint8_t> head);

// The header object of the file at path (its declared size, at most
// kMaxHeadBytes); fewer bytes when the file is shorter, none when it cannot
// be read.
inline constexpr std::size_t kMaxHeadBytes = 1u << 20;
std::vector<std::uint8_t> ReadFileHead(const std::string& path);

}  // namespace wmareader

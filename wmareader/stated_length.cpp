/*
 * Loads the start of an ASF file and walks the objects inside its header until it meets the one
 * holding duration and bit rate. ReadFileHead checks no GUID, so its bytes may belong to another
 * format; ReadStatedLength makes that check before it trusts any size. Sizes taken from the bytes
 * are bounded by the buffer before they move the walk.
 */
#include "stated_length.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace wmareader {

namespace {

using Guid = std::array<std::uint8_t, 16>;

// As they lie in the file (the first three fields little-endian).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

constexpr std::size_t kObjectHead = 24;       // GUID and 64-bit size
constexpr std::size_t kHeaderObjectHead = 30;  // and a 32-bit count, two reserved bytes
constexpr std::size_t kFilePropertiesSize = 104;
constexpr std::uint32_t kBroadcastFlag = 1;
constexpr std::uint64_t kTicksPerMs = 10000;  // play durations count 100 ns

// Little-endian: starts at the highest byte and shifts down, so 10 27 gives 0x2710 = 10000. Bounds
// are the caller's duty.
std::uint64_t Le(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

bool IsGuid(std::span<const std::uint8_t> bytes, std::size_t at, const Guid& guid) {
    return std::memcmp(bytes.data() + at, guid.data(), guid.size()) == 0;
}

// Offsets count from the object's GUID; the last read ends at byte 104, so the caller must pass
// that many.
std::optional<StatedLength> FromFileProperties(std::span<const std::uint8_t> object) {
    const std::uint64_t playTicks = Le(object, 64, 8);
    const std::uint64_t prerollMs = Le(object, 80, 8);
    const auto flags = static_cast<std::uint32_t>(Le(object, 88, 4));
    const auto packetBytes = static_cast<std::uint32_t>(Le(object, 96, 4));
    const auto bitRate = static_cast<std::uint32_t>(Le(object, 100, 4));
    const std::uint64_t playMs = playTicks / kTicksPerMs;
    // Also keeps the unsigned subtraction below from wrapping.
    if ((flags & kBroadcastFlag) != 0 || playMs <= prerollMs) return std::nullopt;
    StatedLength stated;
    stated.durationMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(playMs - prerollMs, 0x7FFFFFFF));
    // Widened before multiplying; 4000 bytes at 64000 bit/s give 500 ms.
    if (bitRate != 0)
        stated.packetMs = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(packetBytes) * 8 * 1000 / bitRate, 0x7FFFFFFF));
    return stated;
}

}  // namespace

std::optional<StatedLength> ReadStatedLength(std::span<const std::uint8_t> head) {
    if (head.size() < kHeaderObjectHead || !IsGuid(head, 0, kHeaderObject)) return std::nullopt;
    // The head may be cut short of its declared size.
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(Le(head, 16, 8), head.size()));
    for (std::size_t at = kHeaderObjectHead; at + kObjectHead <= end;) {
        const std::uint64_t size = Le(head, at + 16, 8);
        // A size below 24 could stall the walk at zero; comparing with what is left avoids
        // overflow in at + size.
        if (size < kObjectHead || size > end - at) break;
        if (IsGuid(head, at, kFileProperties))
            return size >= kFilePropertiesSize ? FromFileProperties(head.subspan(at, kFilePropertiesSize))
                                               : std::nullopt;
        at += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ReadFileHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> head(kHeaderObjectHead);
    if (!in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) return {};
    const std::uint64_t declared = Le(head, 16, 8);
    // The lower bound keeps the bytes already read and the subtraction below from wrapping.
    head.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(declared, kHeaderObjectHead, kMaxHeadBytes)));
    in.read(reinterpret_cast<char*>(head.data() + kHeaderObjectHead),
            static_cast<std::streamsize>(head.size() - kHeaderObjectHead));
    // A short read still counts its bytes; the unfilled tail is dropped.
    head.resize(kHeaderObjectHead + static_cast<std::size_t>(in.gcount()));
    return head;
}

}  // namespace wmareader

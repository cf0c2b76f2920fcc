#include "fmt_chunk.h"

#include <cstring>

namespace riffdec {

namespace {

constexpr std::int32_t kPcmTag = 1;
constexpr std::int32_t kExtensibleTag = -2;  // 0xFFFE, sign-extended
constexpr std::uint32_t kExtensionFieldsSize = 22;

// KSDATAFORMAT_SUBTYPE_PCM as it lies in the file.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// 16-bit field, sign-extended to 32 bits as the header fields are stored.
std::int32_t Le16Signed(const std::uint8_t* p) { return static_cast<std::int16_t>(Le16(p)); }

// Integer PCM in whole bytes per sample, at least as many valid bits as one.
bool IsExtensiblePcm(const std::uint8_t* body, std::uint32_t size, std::uint32_t bits) {
    if (size < kExtensibleFmtSize || Le16(body + 16) < kExtensionFieldsSize) return false;
    const std::uint32_t validBits = Le16(body + 18);
    return std::memcmp(body + 24, kPcmSubFormat, sizeof kPcmSubFormat) == 0 && bits % 8 == 0 && validBits != 0 &&
           validBits <= bits;
}

}  // namespace

std::optional<FmtFields> ReadFmtFields(const std::uint8_t* body, std::uint32_t size) {
    if (size < kFmtFieldsSize) return std::nullopt;
    FmtFields f;
    f.formatTag = Le16Signed(body);
    f.channels = static_cast<std::uint32_t>(Le16Signed(body + 2));
    f.sampleRate = Le32(body + 4);
    f.bits = static_cast<std::uint32_t>(Le16Signed(body + 14));
    if (f.formatTag == kExtensibleTag && IsExtensiblePcm(body, size, f.bits)) f.formatTag = kPcmTag;
    return f;
}

}  // namespace riffdec

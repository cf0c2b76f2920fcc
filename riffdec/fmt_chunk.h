// The fields of a "fmt " chunk that the wave module plays by, from the plain
// PCM layout (16 bytes and more) or the extensible one (40 bytes, with the
// sub-format, valid bits and channel mask).
#pragma once

#include <cstdint>
#include <optional>

namespace riffdec {

inline constexpr std::uint32_t kFmtFieldsSize = 16;
inline constexpr std::uint32_t kExtensibleFmtSize = 40;

struct FmtFields {
    // Sign-extended as stored; an extensible chunk of integer PCM gives 1, so
    // that it plays like plain PCM (its samples are in channel-mask order, the
    // order of a plain file).
    std::int32_t formatTag = 0;
    std::uint32_t channels = 0;  // sign-extended
    std::uint32_t sampleRate = 0;
    std::uint32_t bits = 0;  // per sample as stored (the container, for an extensible chunk)
};

// body holds the chunk's first min(size, kExtensibleFmtSize) bytes. Nothing
// when the chunk is shorter than the plain fields.
std::optional<FmtFields> ReadFmtFields(const std::uint8_t* body, std::uint32_t size);

}  // namespace riffdec

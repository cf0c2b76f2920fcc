// FLAC's samples as WAV words: the word size of each depth, 8-bit words
// unsigned, depths between word sizes placed at the top of the word.
#include <gtest/gtest.h>

#include <vector>

#include "pcm_packing.h"

namespace {

TEST(PcmPacking, EachDepthAsWavPlacesIt) {
    struct Case {
        std::uint32_t bits;
        std::int32_t left, right;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {8, -128, 127, {0x00, 0xFF}},
        {8, 0, -1, {0x80, 0x7F}},
        {12, -2048, 1, {0x00, 0x80, 0x10, 0x00}},
        {16, -2, 0x1234, {0xFE, 0xFF, 0x34, 0x12}},
        {20, 0x7FFFF, -1, {0xF0, 0xFF, 0x7F, 0xF0, 0xFF, 0xFF}},
        {24, -8388608, 0x123456, {0x00, 0x00, 0x80, 0x56, 0x34, 0x12}},
        {32, -2147483647 - 1, 0x01020304, {0x00, 0x00, 0x00, 0x80, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::int32_t left[] = {c.left};
        const std::int32_t right[] = {c.right};
        const std::int32_t* const channels[] = {left, right};
        std::vector<std::uint8_t> out(c.bytes.size());
        flacdec::PackFrames(channels, 2, 1, c.bits, out.data());
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(flacdec::ContainerBits(c.bits) / 4, c.bytes.size());
    }
}

}  // namespace

// The volume gain on samples of every width, left and right apart.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcm_format.h"
#include "volume_gain.h"

using platform::MakePcmFormat;

namespace {

// Checks a gain applied in place to raw PCM bytes, and the test for which formats can be played.
// This helper turns signed values into the bytes of a given sample width, and the gain tests use
// it for both the input and the expected output. The level packs two 16-bit gains into one number,
// left in the low half and right in the high half, with 0xFFFF as full. The format test starts
// from formats that agree with themselves and breaks them one field at a time.
std::vector<std::uint8_t> Samples(unsigned bytes, const std::vector<std::int64_t>& values) {
    std::vector<std::uint8_t> out;
    for (auto v : values) {
        if (bytes == 1) {
            // 8-bit PCM is unsigned with its middle at 128: -128 becomes 0, 0 becomes 128 and 127
            // becomes 255.
            out.push_back(static_cast<std::uint8_t>(v + 128));
            continue;
        }
        // Lowest byte first. The cast to unsigned keeps the two's complement bits, so -1000 in 16
        // bits gives 0x18, 0xFC.
        for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
    return out;
}

TEST(VolumeGain, ScalesLeftAndRightApartForEveryWidth) {
    struct Case {
        unsigned bits;
        std::int64_t full;  // the largest sample
        std::int64_t low;   // the smallest
    };
    // The extremes of each width show an overflow or a lost sign that mid-range values would hide.
    const Case cases[] = {{8, 127, -128}, {16, 32767, -32768}, {24, 8388607, -8388608}, {32, 2147483647, -2147483648LL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const auto format = MakePcmFormat(2, 44100, c.bits);
        // Frames: (full, low), (low, full); left at half level, right untouched.
        auto data = Samples(c.bits / 8, {c.full, c.low, c.low, c.full});
        platform::ApplyVolume(data.data(), data.size(), format, 0xFFFF'8000u);
        // Division truncates toward zero: 32767 gives 16383 and -32768 gives -16384. The 64-bit
        // type matters for 32-bit samples, where the product is far beyond 32 bits.
        const auto half = [](std::int64_t v) { return v * 0x8000 / 0xFFFF; };
        EXPECT_EQ(data, Samples(c.bits / 8, {half(c.full), c.low, half(c.low), c.full}));
    }
}

TEST(VolumeGain, FullLevelChangesNothingAndZeroIsSilence) {
    for (unsigned bits : {8u, 16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        const auto format = MakePcmFormat(2, 44100, bits);
        // Values small enough for 8 bits, so one list serves all four widths.
        const auto original = Samples(bits / 8, {100, -100, 5, -5});
        auto data = original;
        platform::ApplyVolume(data.data(), data.size(), format, platform::kFullVolume);
        EXPECT_EQ(data, original);
        platform::ApplyVolume(data.data(), data.size(), format, 0);
        EXPECT_EQ(data, Samples(bits / 8, {0, 0, 0, 0}));  // 8-bit silence is 128
    }
}

TEST(VolumeGain, MonoFollowsTheLeftLevelAndAPartialSampleIsLeftAlone) {
    const auto format = MakePcmFormat(1, 8000, 16);
    auto data = Samples(2, {1000, -1000});
    data.push_back(0x55);  // the stray first byte of a cut-off sample
    // The five bytes are two whole samples and one stray byte. With the right level at full, using
    // it for mono would leave 1000 and -1000 unchanged.
    platform::ApplyVolume(data.data(), data.size(), format, 0xFFFF'0000u);  // left 0, right full
    auto expected = Samples(2, {0, 0});
    expected.push_back(0x55);
    EXPECT_EQ(data, expected);
}

TEST(PcmFormat, OnlyConsistentIntegerPcmIsPlayable) {
    EXPECT_TRUE(platform::IsPlayablePcm(MakePcmFormat(2, 44100, 16)));
    EXPECT_TRUE(platform::IsPlayablePcm(MakePcmFormat(1, 48000, 8)));
    EXPECT_TRUE(platform::IsPlayablePcm(MakePcmFormat(6, 96000, 24)));
    EXPECT_FALSE(platform::IsPlayablePcm(MakePcmFormat(2, 44100, 12)));
    EXPECT_FALSE(platform::IsPlayablePcm(MakePcmFormat(0, 44100, 16)));
    EXPECT_FALSE(platform::IsPlayablePcm(MakePcmFormat(2, 0, 16)));
    // 65537 is 65536 + 1, so a 16-bit channel field would hold 1 and look valid; likewise 65552
    // bits would become 16.
    EXPECT_FALSE(platform::IsPlayablePcm(MakePcmFormat(65537, 44100, 16))) << "wrapped to one channel";
    EXPECT_FALSE(platform::IsPlayablePcm(MakePcmFormat(2, 44100, 65552))) << "wrapped to 16 bits";
    // From here on a valid format has a single field changed, so the refusal can only come from
    // that field.
    auto wrongTag = MakePcmFormat(2, 44100, 16);
    wrongTag.formatTag = 3;
    EXPECT_FALSE(platform::IsPlayablePcm(wrongTag));
    auto wrongAlign = MakePcmFormat(2, 44100, 16);
    // Two channels of two bytes need a block of 4.
    wrongAlign.blockAlign = 3;
    EXPECT_FALSE(platform::IsPlayablePcm(wrongAlign));
    auto wrongRate = MakePcmFormat(2, 44100, 16);
    // The matching value would be 44100 * 4 = 176400.
    wrongRate.avgBytesPerSec = 1;  // a device would pace itself wrongly
    EXPECT_FALSE(platform::IsPlayablePcm(wrongRate));
}

}  // namespace

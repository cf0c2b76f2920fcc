// Volume of the sound-device output: through the open device while playing,
// through a short open when nothing plays, refused without an error by the
// outputs that have no volume, and heard as a gain in the device's samples.
#include <vector>

#include "device_fixture.h"
#include "volume_gain.h"

namespace waveout_test {
namespace {

using testing_support::PatternBytes;

const PcmFormat kCd{1, 2, 44100, 16};

TEST_F(DeviceOutput, VolumeThroughAShortOpenStaysForThePlayback) {
    ASSERT_TRUE(module.SetVolume(0x1234'ABCDu));  // pmClosed: nothing open
    std::uint32_t volume = 0;
    ASSERT_TRUE(module.GetVolume(&volume));
    EXPECT_EQ(volume, 0x1234'ABCDu);
    EXPECT_EQ(module.PeekError(), errNone);
    const auto shortOpens = platform::null_device::Recording();
    ASSERT_EQ(shortOpens.size(), 2u) << "one open for the set, one for the get";
    for (const auto& s : shortOpens) {
        EXPECT_TRUE(s.closed);
        EXPECT_TRUE(s.bytes.empty());
    }

    const Bytes pcm = PatternBytes(kCdBytesPerSecond / 4, 21);
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd());
    const auto s = Playbacks().at(0);
    Bytes expected = pcm;
    platform::ApplyVolume(expected.data(), expected.size(), platform::MakePcmFormat(2, 44100, 16), 0x1234'ABCDu);
    EXPECT_TRUE(s.bytes == expected) << "the samples do not show the gain";
    EXPECT_FALSE(s.bytes == pcm);
}

TEST_F(DeviceOutput, VolumeThroughTheOpenDeviceWhilePlaying) {
    const Bytes pcm = PatternBytes(kCdBytesPerSecond, 22);
    ASSERT_TRUE(module.SetBuffers(2, 0));
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(module.SetVolume(0x0000'8000u));  // right silent, left at half
    std::uint32_t volume = 0;
    ASSERT_TRUE(module.GetVolume(&volume));
    EXPECT_EQ(volume, 0x0000'8000u);
    ASSERT_TRUE(AwaitEnd());

    const auto sessions = platform::null_device::Recording();
    ASSERT_EQ(sessions.size(), 1u) << "no second open while one was open";
    const auto& s = sessions[0];
    ASSERT_TRUE(s.bytes.size() == pcm.size());
    // Each piece carries the level it was played at: full before the call, the new level after.
    std::size_t at = 0;
    bool changed = false;
    for (const auto& piece : s.pieces) {
        Bytes expected(pcm.begin() + at, pcm.begin() + at + piece.bytes);
        platform::ApplyVolume(expected.data(), expected.size(), s.format, piece.volume);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), s.bytes.begin() + at)) << at;
        if (changed) {
            EXPECT_EQ(piece.volume, 0x0000'8000u);
        }
        changed = changed || piece.volume != platform::kFullVolume;
        at += piece.bytes;
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(s.pieces.front().volume, platform::kFullVolume);
}

TEST_F(DeviceOutput, OnlyTheSoundDeviceHasAVolume) {
    struct Case {
        std::int32_t mode;
        bool can;
    };
    for (const Case c : {Case{omMMSystem, true}, Case{omFile, false}, Case{omCallback, false}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(module.SetOutputMode(c.mode));
        DmBool leftRight = 0;  // written only from the device's capabilities
        EXPECT_EQ(module.CanSetVolume(&leftRight), c.can);
        EXPECT_EQ(leftRight, c.can ? 1 : 0);
        std::uint32_t volume = 0xDEAD;
        EXPECT_EQ(module.SetVolume(0x8000'8000u), c.can);
        EXPECT_EQ(module.GetVolume(&volume), c.can);
        EXPECT_EQ(volume, c.can ? 0x8000'8000u : 0xDEADu);
        EXPECT_EQ(module.TakeError(), errNone);
    }
}

TEST_F(DeviceOutput, VolumeOfADeviceThatCannotOpenIsRefusedWithoutAnError) {
    ASSERT_TRUE(module.SetDevNum(3));
    DmBool leftRight = 0;
    std::uint32_t volume = 0;
    EXPECT_FALSE(module.CanSetVolume(&leftRight));
    EXPECT_FALSE(module.SetVolume(0));
    EXPECT_FALSE(module.GetVolume(&volume));
    EXPECT_EQ(module.TakeError(), errNone);
    EXPECT_TRUE(platform::null_device::Recording().empty());
}

}  // namespace
}  // namespace waveout_test

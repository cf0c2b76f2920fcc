// The WMA module in this process playing a file to the null sound device,
// whose record shows what it played and when: ffmpeg's PCM at real-time
// pace, a pause that holds, a seek that lands, a stop that cuts off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "asf_module.h"
#include "media_fixture.h"
#include "sample_time.h"
#include "volume_gain.h"
#include "waveout_devices.h"
#include "waveout_null.h"

using namespace media_testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace null_device = platform::null_device;

namespace {

constexpr double kBytesPerSecond = 176400;

class AsfOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(platform::kWaveOutEnvironment, "null", 1);
        platform::RefreshWaveOutDevices();
        platform::DeviceVolume(platform::NullDeviceInfo()).store(platform::kFullVolume);
        path = EncodeTone(dir, "tone.wma", {44100, 2, 2.0}, {"-c:a", "wmav2"});
        reference = FfmpegPcm(path);
        null_device::StartRecording();
        ASSERT_TRUE(module.SetInputName(path.c_str()));
        ASSERT_TRUE(module.Open());
        ASSERT_TRUE(module.InitStream());
    }
    void TearDown() override {
        module.Close();
        null_device::StopRecording();
    }
    bool AwaitMode(std::int32_t mode, std::chrono::seconds limit = 10s) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (module.GetPlayerMode() == mode) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    static std::size_t PlayedBytes() {
        const auto sessions = null_device::Recording();
        return sessions.empty() ? 0 : sessions.back().bytes.size();
    }

    testing_support::TempDir dir;
    std::string path;
    Bytes reference;
    asfdec::AsfModule module;
};

TEST_F(AsfOnDevice, PlaysFfmpegsPcmInRealTime) {
    const auto start = Clock::now();
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitMode(pmEnded));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto sessions = null_device::Recording();
    ASSERT_EQ(sessions.size(), 1u);
    const auto& s = sessions[0];
    EXPECT_TRUE(s.closed) << "drained and closed before pmEnded";
    EXPECT_TRUE(s.bytes == reference);
    EXPECT_LE(s.maxQueued, 8u);
    const double length = reference.size() / kBytesPerSecond;
    const double span = std::chrono::duration<double>(s.pieces.back().end - s.pieces.front().start).count();
    EXPECT_NEAR(span, length, length * 0.1) << "the device's pace";
    std::printf("%.3f s of sound: device %.3f s, play to pmEnded %.3f s\n", length, span, seconds);
}

TEST_F(AsfOnDevice, PauseHoldsSeekLandsStopCutsOff) {
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(module.Pause());
    // What was queued plays out (at most eight blocks), then nothing.
    std::this_thread::sleep_for(500ms);
    const std::size_t paused = PlayedBytes();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(PlayedBytes(), paused) << "a pause holds";
    EXPECT_LT(paused, reference.size() / 2);

    // The seek drains what is queued, so the next byte the device plays is
    // the first of 1500 ms.
    ASSERT_TRUE(module.SetPos(1500));
    const std::size_t before = PlayedBytes();
    ASSERT_EQ(module.GetPlayerMode(), pmPaused) << "at " << module.GetPos() << " ms";
    // The next block counts as it arrives, held by the pause or not.
    EXPECT_GE(module.GetPos(), 1500);
    EXPECT_LE(module.GetPos(), 1500 + 47);
    ASSERT_TRUE(module.Resume());
    std::this_thread::sleep_for(250ms);
    const auto sessions = null_device::Recording();
    ASSERT_EQ(sessions.size(), 1u);
    const Bytes after = Slice(sessions[0].bytes, before, 8192);
    ASSERT_EQ(after.size(), 8192u);
    const std::size_t at = platform::FrameAtMs(1500, 44100) * 4;
    EXPECT_LE(MaxSampleDifference(after, reference, at).value_or(99999), 64) << "the seek lands";

    const auto start = Clock::now();
    ASSERT_TRUE(module.Stop());
    EXPECT_LT(Clock::now() - start, 200ms) << "a stop cuts off rather than plays out";
    const auto stopped = null_device::Recording();
    EXPECT_TRUE(stopped[0].closed);
    EXPECT_GE(stopped[0].resets, 1u);
    EXPECT_LT(stopped[0].bytes.size(), before + (reference.size() - at)) << "the rest is not played";
    EXPECT_EQ(module.GetPlayerMode(), pmOpened);
}

// Once the reader has handed over its last block and told its end, the
// device still plays up to eight blocks: a seek then is honoured. The device
// plays the whole file (the queue plays out first), then the rest from 500 ms.
TEST_F(AsfOnDevice, ASeekWhileTheDevicePlaysOutTheEndGoesOn) {
    ASSERT_TRUE(module.Play());
    // Four blocks from the end the device plays what was queued after the
    // last block, well after the reader told its end.
    const std::size_t nearEnd = reference.size() - 4 * 16384;
    const auto deadline = Clock::now() + 10s;
    while (PlayedBytes() < nearEnd && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_GE(PlayedBytes(), nearEnd);
    EXPECT_TRUE(module.SetPos(500));
    EXPECT_EQ(module.GetPlayerMode(), pmPlaying);
    ASSERT_TRUE(AwaitMode(pmEnded));
    const auto sessions = null_device::Recording();
    ASSERT_EQ(sessions.size(), 1u);
    const std::size_t rest = reference.size() - platform::FrameAtMs(500, 44100) * 4;
    EXPECT_EQ(sessions[0].bytes.size(), reference.size() + rest);
}

}  // namespace

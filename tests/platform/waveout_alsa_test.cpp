// The ALSA backend without a sound card: ALSA's own file plugin (over its
// null PCM) stands in for a card, named through DMOD_WAVEOUT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "message_queue.h"
#include "temp_dir.h"
#include "waveout.h"

using namespace platform;

namespace {

// Plays blocks through the ALSA backend into a raw file and compares that file with the expected
// samples. The device is chosen through an environment variable that outlives a test, so each test
// sets its own before opening. Finished blocks are reported to the queue of the test's thread,
// which polls for them. The file is read after Close, once all three notices have come. The second
// test covers a PCM that is listed but cannot be opened.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The refresh must follow setenv, so that the device list is rebuilt from the new choice.
void UseAlsaPcm(const std::string& pcm) {
    ::setenv(kWaveOutEnvironment, ("alsa:" + pcm).c_str(), 1);
    RefreshWaveOutDevices();
}

TEST(AlsaWaveOut, FilePluginReceivesEveryWholeFrameInOrderWithTheGain) {
    testing_support::TempDir dir;
    const std::string raw = dir.File("out.raw");
    // The quotes keep the path one argument of ALSA's file plugin; raw asks for samples without a
    // header.
    UseAlsaPcm("file:'" + raw + "',raw");
    ASSERT_EQ(WaveOutDeviceCount(), 1u) << "the ALSA PCM alone: the null device only when asked for";
    WaveOutCaps caps;
    ASSERT_EQ(WaveOutGetCaps(0, caps), kMmOk);
    EXPECT_NE(caps.name.find("ALSA"), std::string::npos);

    const int self = EnsureMessageQueue();
    std::unique_ptr<WaveOut> device;
    ASSERT_EQ(WaveOut::Open(device, WAVE_MAPPER, MakePcmFormat(2, 48000, 16), WaveNotify::ToThread(self)), kMmOk);
    // The low half is the left level, the high half the right.
    ASSERT_EQ(device->SetVolume(0x8000'FFFFu), kMmOk);  // right at half level

    // Frames of (left 2000, right 2000); the last block ends in half a frame.
    std::vector<std::uint8_t> frames;
    // 0x07D0 is 2000, low byte first. 4800 frames make 19200 bytes, which the first two headers
    // share as 16384 + 2816.
    for (int i = 0; i < 4800; ++i) frames.insert(frames.end(), {0xD0, 0x07, 0xD0, 0x07});
    // 1002 bytes are 250 frames and 2 bytes.
    std::vector<std::uint8_t> tail(frames.begin(), frames.begin() + 1002);
    WaveHeader headers[3] = {{frames.data(), 16384, 0, 0}, {frames.data() + 16384, 2816, 0, 0}, {tail.data(), 1002, 0, 0}};
    for (auto& h : headers) {
        ASSERT_EQ(device->Prepare(h), kMmOk);
        ASSERT_EQ(device->Write(h), kMmOk);
    }
    std::size_t noticed = 0;
    // Polling with a deadline turns a missing notice into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (noticed < 3 && std::chrono::steady_clock::now() < deadline) {
        ThreadMessage m;
        if (TakeThreadMessage(m)) {
            ASSERT_EQ(m.message, MM_WOM_DONE);
            // param2 is the address of the finished header, so comparing it with headers[noticed]
            // also checks the order.
            ASSERT_EQ(m.param2, reinterpret_cast<std::uintptr_t>(&headers[noticed]));
            ++noticed;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_EQ(noticed, 3u);
    ASSERT_EQ(device->Close(), kMmOk);
    // The handle is dead after Close, although the object still exists.
    ASSERT_EQ(device->SetVolume(0xFFFF'FFFFu), kMmInvalidHandle);

    const auto written = ReadAll(raw);
    // 20202 / 4 gives 5050 frames, with the 2 odd bytes dropped.
    const std::size_t frameCount = (16384 + 2816 + 1002) / 4;  // the half frame is not played
    ASSERT_EQ(written.size(), frameCount * 4);
    // 2000 * 32768 / 65535 truncates to 1000.
    const std::int16_t half = static_cast<std::int16_t>(2000 * 0x8000 / 0xFFFF);
    for (std::size_t i = 0; i < written.size(); i += 4) {
        ASSERT_EQ(static_cast<std::int16_t>(written[i] | written[i + 1] << 8), 2000) << i;
        ASSERT_EQ(static_cast<std::int16_t>(written[i + 2] | written[i + 3] << 8), half) << i;
    }
    // The level stays with the device for the next open.
    ASSERT_EQ(WaveOut::Open(device, 0, MakePcmFormat(1, 22050, 8)), kMmOk);
    std::uint32_t volume = 0;
    EXPECT_EQ(device->GetVolume(volume), kMmOk);
    EXPECT_EQ(volume, 0x8000'FFFFu);
    EXPECT_EQ(device->Close(), kMmOk);
}

TEST(AlsaWaveOut, APcmThatCannotOpenIsAFailureNotAHang) {
    UseAlsaPcm("no_such_pcm_here");
    std::unique_ptr<WaveOut> device;
    // Number 0 exists in the list, so the failure comes from opening it; number 1 is refused as a
    // number.
    EXPECT_EQ(WaveOut::Open(device, 0, MakePcmFormat(2, 44100, 16)), kMmError);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(WaveOut::Open(device, 1, MakePcmFormat(2, 44100, 16)), kMmBadDevice) << "no null device behind it";
    EXPECT_EQ(device, nullptr);
}

}  // namespace

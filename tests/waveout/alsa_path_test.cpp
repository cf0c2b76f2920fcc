// The wave module playing through ALSA without a sound card: ALSA's file
// plugin (over its null PCM) is offered as device 0 and keeps what the card
// would have been given.
#include "device_fixture.h"

namespace waveout_test {
namespace {

TEST_F(DeviceOutput, PlaysThroughAlsaIntoItsFilePlugin) {
    const std::string raw = dir.File("alsa.raw");
    ::setenv(platform::kWaveOutEnvironment, ("alsa:file:'" + raw + "',raw").c_str(), 1);
    platform::RefreshWaveOutDevices();

    const Bytes pcm = testing_support::PatternBytes(48000, 31);  // a quarter second at 48000 Hz
    OpenWav(PcmFormat{1, 2, 48000, 16}, pcm);
    ASSERT_TRUE(module.SetVolume(0xFFFF'FFFFu));  // a short open through ALSA as well
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd());
    EXPECT_EQ(module.PeekError(), errNone);
    EXPECT_TRUE(testing_support::ReadFile(raw) == pcm) << "ALSA was not given the stream unchanged";
    EXPECT_TRUE(platform::null_device::Recording().empty()) << "the null device played instead";
}

}  // namespace
}  // namespace waveout_test

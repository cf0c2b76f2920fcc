// The ALSA library is mapped only once a sound device is listed or opened:
// a module converting to a file or to the caller's callbacks never maps it,
// and a missing library is reported by name. Each run of this program is
// one process, so what is mapped is what these steps mapped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "alsa_library.h"
#include "callback_sink.h"
#include "loaded_module.h"
#include "wav_file.h"
#include "waveout.h"

namespace soundbuffer_test {
namespace {

using namespace testing_support;

bool AlsaIsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libasound") != std::string::npos) return true;
    }
    return false;
}

class AlsaOnDemand : public LoadedModule {
protected:
    AlsaOnDemand() : LoadedModule("riffdec.dmod") {}

    void Convert(std::int32_t outputMode) {
        const Bytes pcm = PatternBytes(20000, 71);
        WriteFile(dir.File("in.wav"), CanonicalWav(PcmFormat{1, 2, 44100, 16}, pcm));
        ASSERT_TRUE(api.SetInputName(h, dir.File("in.wav").c_str()));
        ASSERT_TRUE(api.SetOutputMode(h, outputMode));
        ASSERT_TRUE(api.SetOutputName(h, dir.File("out.wav").c_str()));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(api.LastError(h), errNone);
        ASSERT_TRUE(api.Close(h));
    }

    CallbackSink sink;
};

TEST_F(AlsaOnDemand, ConversionsLeaveItUnmappedListingTheDevicesMapsIt) {
    ::unsetenv(platform::kWaveOutEnvironment);
    ASSERT_FALSE(AlsaIsMapped()) << "mapped before anything ran";
    Convert(omFile);
    Convert(omCallback);
    EXPECT_FALSE(AlsaIsMapped()) << "a conversion mapped the sound library";

    platform::RefreshWaveOutDevices();
    platform::WaveOutDeviceCount();
    EXPECT_TRUE(AlsaIsMapped()) << "listing the sound devices did not load the sound library";
    EXPECT_EQ(platform::AlsaLibraryError(), "");
}

TEST(AlsaLibrary, AMissingLibraryIsNamedAndLoadsNothing) {
    platform::AlsaApi api;
    std::string error;
    EXPECT_FALSE(platform::LoadAlsaApi("libasound-missing.so.2", api, error));
    EXPECT_NE(error.find("libasound-missing.so.2"), std::string::npos) << error;
    EXPECT_NE(error.find("no sound device"), std::string::npos) << error;
    EXPECT_EQ(api.snd_pcm_open, nullptr);
    // A library without ALSA's functions is refused by the first one missing.
    EXPECT_FALSE(platform::LoadAlsaApi("libm.so.6", api, error));
    EXPECT_NE(error.find("snd_lib_error_set_handler"), std::string::npos) << error;

    ASSERT_TRUE(platform::LoadAlsaApi(platform::kAlsaLibraryFile, api, error)) << error;
    EXPECT_NE(api.snd_pcm_open, nullptr);
    EXPECT_NE(api.snd_pcm_hw_params_set_period_time_near, nullptr);
}

}  // namespace
}  // namespace soundbuffer_test

// A wave module instance in this process playing to the null device, whose
// record shows what the sound device was given and played.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "riff_module.h"
#include "temp_dir.h"
#include "volume_gain.h"
#include "wav_file.h"
#include "waveout.h"
#include "waveout_null.h"

namespace waveout_test {

using namespace std::chrono_literals;
using testing_support::Bytes;
using testing_support::PcmFormat;
using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t kCdBytesPerSecond = 176400;

class DeviceOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(platform::kWaveOutEnvironment, "null", 1);
        platform::RefreshWaveOutDevices();
        // The level belongs to the device and outlives a test.
        platform::DeviceVolume(platform::NullDeviceInfo()).store(platform::kFullVolume);
        platform::null_device::StartRecording();
    }
    void TearDown() override {
        module.Close();
        platform::null_device::StopRecording();
    }

    // Writes a WAV file of pcm and takes the module to pmReady.
    void OpenWav(const PcmFormat& format, const Bytes& pcm) {
        const std::string path = dir.File("in.wav");
        testing_support::WriteFile(path, testing_support::CanonicalWav(format, pcm));
        ASSERT_TRUE(module.SetInputName(path.c_str()));
        ASSERT_TRUE(module.Open());
        ASSERT_TRUE(module.InitStream());
    }

    // Polls the mode until the playback ended; false after the limit.
    bool AwaitEnd(std::chrono::seconds limit = 30s) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (module.GetPlayerMode() == pmEnded) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // The opens of the device that played something (a short open for the
    // volume plays nothing).
    static std::vector<platform::null_device::Session> Playbacks() {
        std::vector<platform::null_device::Session> played;
        for (auto& s : platform::null_device::Recording()) {
            if (s.bytesQueued != 0) played.push_back(std::move(s));
        }
        return played;
    }

    static std::size_t PlayedBytes() {
        const auto sessions = platform::null_device::Recording();
        return sessions.empty() ? 0 : sessions.back().bytes.size();
    }

    riffdec::RiffModule module;
    testing_support::TempDir dir;
};

}  // namespace waveout_test

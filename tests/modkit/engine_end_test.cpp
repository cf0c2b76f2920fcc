// How a playback on the shared engine ends, for each module on it (wave,
// Ogg Vorbis, FFmpeg with a FLAC file): a seek is honoured until the sound
// device has played everything out, and the position never reads 0 while
// the mode still reads pmPlaying.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "loaded_module.h"
#include "ogg_fixture.h"
#include "wav_file.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kRate = 8000;
constexpr std::int32_t kLengthMs = 2000;  // whole seconds: the wave module's positions are whole seconds

struct ModuleCase {
    const char* module;
    const char* extension;
};

std::ostream& operator<<(std::ostream& out, const ModuleCase& c) { return out << c.module; }

class EngineEnd : public LoadedModule, public ::testing::WithParamInterface<ModuleCase> {
protected:
    EngineEnd() : LoadedModule(GetParam().module) {}

    void SetUp() override {
        ::setenv("DMOD_WAVEOUT", "null", 1);
        LoadedModule::SetUp();
        const Bytes wav = vorbis_testing::ToneWav(1, kRate, kRate * kLengthMs / 1000);
        const std::string wavPath = dir.File("tone.wav");
        WriteFile(wavPath, wav);
        const std::string ext = GetParam().extension;
        if (ext == "wav") {
            input = wavPath;
        } else if (ext == "ogg") {
            input = vorbis_testing::EncodeOgg(dir, "tone.ogg", wav);
        } else {
            input = dir.File("tone." + ext);
            ASSERT_EQ(vorbis_testing::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wavPath, input}), 0);
        }
    }

    void OpenInput() {
        ASSERT_TRUE(api.SetInputName(h, input.c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_EQ(api.GetSize(h), kLengthMs);
    }

    std::string input;
};

// The whole file fits in the device's queue, so once the position reads the
// end every block is queued and the thread waits for the device to play
// them out. A seek then still lands, the playback goes on from there, and
// the position never falls back to 0 while it plays.
TEST_P(EngineEnd, SeekWhileTheDeviceDrainsIsHonoured) {
    ASSERT_TRUE(api.SetBuffers(h, 64, 0));
    ASSERT_TRUE(api.SetOutputMode(h, omMMSystem));
    OpenInput();
    ASSERT_TRUE(api.Play(h));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (api.GetPos(h) < kLengthMs && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(api.GetPlayerMode(h), pmPlaying) << "the device plays for another two seconds";

    EXPECT_TRUE(api.SetPos(h, 1000));
    EXPECT_EQ(api.LastError(h), errNone);
    EXPECT_GE(api.GetPos(h), 1000);

    std::int32_t mode = pmPlaying;
    while (mode != pmEnded && std::chrono::steady_clock::now() < deadline) {
        const std::int32_t pos = api.GetPos(h);
        mode = api.GetPlayerMode(h);
        if (mode == pmPlaying) {
            EXPECT_GE(pos, 1000) << "read while playing";
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(mode, pmEnded);
    EXPECT_EQ(api.LastError(h), errNone);
}

// The action callback's end notice comes after the input has been rewound
// and before pmEnded is stored: held there, the test sees the playback as a
// host polling at that moment would.
struct EndHold {
    std::mutex mutex;
    std::condition_variable cv;
    bool atEnd = false;
    bool released = false;

    static DmBool DM_CALL Data(void*, int32_t, int32_t, int32_t, int32_t, void*) { return 1; }
    static DmBool DM_CALL Action(DmBoolArg init, void* ctx) {
        auto& self = *static_cast<EndHold*>(ctx);
        if ((init & 0xFF) != 0) return 1;
        std::unique_lock lock(self.mutex);
        self.atEnd = true;
        self.cv.notify_all();
        self.cv.wait_for(lock, 30s, [&] { return self.released; });
        return 1;
    }
};

TEST_P(EngineEnd, PositionAtTheEndReadsTheEndWhileTheModeStillReadsPlaying) {
    EndHold hold;
    ASSERT_TRUE(api.SetOutputMode(h, omCallback));
    ASSERT_TRUE(api.SetOutCB(h, &EndHold::Data, &EndHold::Action, &hold));
    OpenInput();
    ASSERT_TRUE(api.Play(h));
    {
        std::unique_lock lock(hold.mutex);
        ASSERT_TRUE(hold.cv.wait_for(lock, 30s, [&] { return hold.atEnd; }));
    }
    EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
    EXPECT_EQ(api.GetPos(h), kLengthMs);
    {
        std::lock_guard lock(hold.mutex);
        hold.released = true;
    }
    hold.cv.notify_all();
    ASSERT_TRUE(WaitForEnd());
}

INSTANTIATE_TEST_SUITE_P(Modules, EngineEnd,
                         ::testing::Values(ModuleCase{"riffdec.dmod", "wav"}, ModuleCase{"vorbdec.dmod", "ogg"},
                                           ModuleCase{"ffdec.dmod", "flac"}),
                         [](const auto& info) { return std::string(info.param.extension); });

}  // namespace

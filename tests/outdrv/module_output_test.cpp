// The driver inside the wave module, driven by its playback thread: the host's
// output callbacks run on that thread, and a lost write or a throwing callback
// ends the playback with errOutput instead of success.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host_recorder.h"
#include "loaded_module.h"
#include "module_api.h"
#include "temp_dir.h"
#include "wav_file.h"

using namespace outdrv_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class ModuleOutput : public LoadedModule {
protected:
    ModuleOutput() : LoadedModule("riffdec.dmod") {}
    // The input file must be written before Open, and InitStream leaves the module ready for a
    // test to choose its output and play.
    void OpenWav(const Bytes& pcm) {
        WriteFile(dir.File("in.wav"), CanonicalWav(PcmFormat{}, pcm));
        ASSERT_TRUE(api.SetInputName(h, dir.File("in.wav").c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
};

TEST_F(ModuleOutput, FullDiskEndsThePlaybackWithErrOutput) {
    // /dev/full is a Linux device on which every write fails for lack of space, so other systems
    // skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Lost while writing (more than the file buffer holds), and lost only when finishing.
    for (std::size_t bytes : {200000u, 1000u}) {
        SCOPED_TRACE(bytes);
        OpenWav(PatternBytes(bytes));
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, "/dev/full"));
        ASSERT_TRUE(api.Play(h));
        // Play has already returned true by the time the loss shows, so the error can be read only
        // once the playback thread has ended.
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errOutput);
        ASSERT_TRUE(api.Close(h));
    }
}

TEST_F(ModuleOutput, CallbacksRunOnThePlaybackThreadAndNeverLetAnExceptionOut) {
    struct Case {
        const char* name;
        Answer data;
        std::int32_t error;
    };
    const Case cases[] = {{"host takes every block", Answer::True, errNone},
                          {"host's data callback throws", Answer::Throw, errOutput}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The module is given this recorder's address, so each case closes the stream before the
        // recorder goes out of scope.
        HostRecorder host;
        host.data = c.data;
        const Bytes pcm = PatternBytes(40000);
        OpenWav(pcm);
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(api.SetOutCB(h, &HostRecorder::OnData, &HostRecorder::OnAction, &host));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), c.error);

        const auto events = host.Events();
        // Start, at least one block and End. How many blocks the module cuts the 40000 bytes into
        // is left open.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().kind, HostEvent::Start);
        // The end notice comes last even when the data callback threw.
        EXPECT_EQ(events.back().kind, HostEvent::End);
        for (const auto& e : events) EXPECT_NE(e.thread, std::this_thread::get_id());
        if (c.data == Answer::True) {
            // Joining the blocks checks that no byte is lost, repeated or moved, whatever the
            // block size.
            EXPECT_EQ(host.DataBytes(), pcm);
        } else {
            // Start, the one block that threw, and End.
            EXPECT_EQ(events.size(), 3u) << "playback ends at the refused block";
        }
        ASSERT_TRUE(api.Close(h));
    }
}

}  // namespace

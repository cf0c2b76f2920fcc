// The WMA module loaded as a host loads it, with WMA files made by ffmpeg
// and the ways a host opens and plays them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callback_sink.h"
#include "expected_texts.h"
#include "loaded_module.h"
#include "media_fixture.h"

namespace asfdec_testing {

using media_testing::Bytes;

// The seven native attribute names ffmpeg writes into an ASF file.
inline std::vector<std::string> NativeTags() {
    return {"-metadata", "Title=A Title",          "-metadata", "Author=An Author",
            "-metadata", "WM/AlbumTitle=An Album", "-metadata", "Copyright=(c) 2001 Someone",
            "-metadata", "Description=Said about it", "-metadata", "WM/Genre=Ambient",
            "-metadata", "WM/Year=2001"};
}

// The fields those attributes fill.
inline DmTextInfo NativeTexts() {
    return testing_support::Texts("A Title", "An Author", "An Album", "(c) 2001 Someone", "Said about it", "Ambient",
                                  "2001");
}

class AsfModuleTest : public testing_support::LoadedModule {
protected:
    explicit AsfModuleTest(std::string module = "asfdec.dmod") : LoadedModule(std::move(module)) {}

    // A WMA file of a tone by ffmpeg (WMA 2 unless options name a codec).
    std::string Wma(const std::string& name, const media_testing::Tone& tone, std::vector<std::string> options = {}) {
        if (options.empty()) options = {"-c:a", "wmav2"};
        return media_testing::EncodeTone(dir, name, tone, options);
    }
    void OpenFile(const std::string& path) {
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        ASSERT_TRUE(api.Open(h)) << api.LastError(h);
        ASSERT_TRUE(api.InitStream(h)) << api.LastError(h);
    }
    void ToCallbacks() {
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
    }
    void ToFile(const std::string& path) {
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, path.c_str()));
    }
    const DmTextInfo* TextInfo() {
        void* info = nullptr;
        EXPECT_TRUE(api.GetInfo2(h, &info));
        return static_cast<const DmTextInfo*>(info);
    }
    // Polls until the mode is neither pmPlaying nor pmPaused; the mode then.
    std::int32_t WaitUntilStopped(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::int32_t mode = api.GetPlayerMode(h);
        while ((mode == pmPlaying || mode == pmPaused) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            mode = api.GetPlayerMode(h);
        }
        return mode;
    }

    testing_support::CallbackSink sink;
};

}  // namespace asfdec_testing

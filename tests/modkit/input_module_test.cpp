// A module made of one input class and its identity (the example tone
// module, built here on the kit as every module is), driven through its C
// interface as a host drives it: the caller's stream in, the callback output
// out, the limits met by the input's own seek, and a description it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "callback_sink.h"
#include "memory_stream.h"
#include "module_api.h"
#include "tone_expectation.h"

namespace {

using testing_support::Bytes;

class ToneModule : public ::testing::Test {
protected:
    void SetUp() override {
        api.Load(testing_support::TestModulePath("tone_example.dmod"));
        h = api.InitModule();
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(api.SetInputMode(h, imCallback));
        ASSERT_TRUE(memory.Install(api.SetInCB, h));
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
    }
    void TearDown() override { EXPECT_TRUE(api.DeInitModule(h)); }

    void Describe(const std::string& text) { memory.bytes.assign(text.begin(), text.end()); }
    bool WaitForEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (api.GetPlayerMode(h) == pmEnded) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    testing_support::ModuleApi api;
    DmHandle h = nullptr;
    testing_support::MemoryStream memory;
    testing_support::CallbackSink sink;
};

TEST_F(ToneModule, PlaysTheCallersStreamBetweenTheLimits) {
    const sdk_test::ToneDescription tone{440, 2, 8000, 2, "Limits"};
    Describe("frequency 440\nduration 2\nrate 8000\nchannels 2\ntitle Limits\n");
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    EXPECT_EQ(api.GetSize(h), 2000);
    void* info = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &info));
    EXPECT_STREQ(static_cast<DmTextInfo*>(info)->Title, "Limits");

    ASSERT_TRUE(api.SetLimits(h, 500, 1500));  // frames 4000 to 12000
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.LastError(h), errNone);
    const Bytes whole = sdk_test::TonePcm(tone);
    EXPECT_TRUE(sink.AllBytes() == Bytes(whole.begin() + 4000 * 4, whole.begin() + 12000 * 4));
}

TEST_F(ToneModule, RefusedDescriptionFailsTheStreamWithInputError) {
    Describe("frequency 440\nduration forever\n");
    ASSERT_TRUE(api.Open(h));
    EXPECT_FALSE(api.InitStream(h));
    EXPECT_EQ(api.LastError(h), errInput);
}

}  // namespace

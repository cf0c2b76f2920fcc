// The WMA module playing through dlopen with the real reader: WMA to WAV
// against ffmpeg, limits and positions counted exactly, seeks, pause, the
// ways a playback ends, and two instances in one process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "asfdec_fixture.h"
#include "sample_time.h"

using namespace asfdec_testing;
using namespace testing_support;
using namespace std::chrono_literals;
using media_testing::FfmpegPcm;
using media_testing::MaxSampleDifference;
using media_testing::Slice;
using media_testing::Tone;

namespace {

constexpr std::size_t kBlockBytes = 8192;  // one WMA frame of 44.1 kHz stereo

Bytes WavData(const std::string& path) {
    const Bytes wav = ReadFile(path);
    return Slice(wav, 46);  // the writer's 46-byte header
}

struct Conversion {
    const char* codec;
    Tone tone;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.codec << ' ' << c.tone.channels << "ch " << c.tone.rate; }

class AsfConversion : public AsfModuleTest, public ::testing::WithParamInterface<Conversion> {};

// The converter's road: file in, WAV out, poll until the end.
TEST_P(AsfConversion, WavHoldsFfmpegsPcmAndTheTextsLandInTheirFields) {
    const Conversion& c = GetParam();
    std::vector<std::string> options{"-c:a", c.codec};
    for (const auto& tag : NativeTags()) options.push_back(tag);
    const std::string path = Wma("in.wma", c.tone, options);
    const Bytes reference = FfmpegPcm(path);
    const std::string wav = dir.File("out.wav");
    ToFile(wav);
    OpenFile(path);
    const std::int32_t durationMs = api.GetSize(h);
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.LastError(h), errNone);

    const Bytes wavBytes = ReadFile(wav);
    ASSERT_GE(wavBytes.size(), 46u);
    EXPECT_EQ(Le16At(wavBytes, 22), c.tone.channels);
    EXPECT_EQ(Le32At(wavBytes, 24), c.tone.rate);
    EXPECT_EQ(Le16At(wavBytes, 34), 16u);
    const Bytes pcm = WavData(wav);
    EXPECT_TRUE(pcm == reference) << pcm.size() << " bytes against ffmpeg's " << reference.size();

    // The length is the tone's within one block (the PCM itself is what
    // ffmpeg decodes, which lacks the decoder's first frame).
    const double blockMs = 2048 * 1000.0 / c.tone.rate;
    EXPECT_NEAR(durationMs, c.tone.seconds * 1000, blockMs);

    const DmTextInfo* text = TextInfo();
    testing_support::ExpectTexts(*text, NativeTexts());
}

INSTANTIATE_TEST_SUITE_P(Files, AsfConversion,
                         ::testing::Values(Conversion{"wmav2", {44100, 2, 3.0}}, Conversion{"wmav1", {22050, 1, 2.0}},
                                           Conversion{"wmav2", {48000, 1, 2.0}}, Conversion{"wmav1", {44100, 2, 2.0}},
                                           Conversion{"wmav2", {22050, 2, 2.0}}));

class AsfPlayback : public AsfModuleTest {
protected:
    void SetUp() override {
        AsfModuleTest::SetUp();
        path = Wma("tone.wma", {44100, 2, 8.0});
        reference = FfmpegPcm(path);
    }
    std::string path;
    Bytes reference;
};

// Counted from bytes, the end limit stops at the last block that ends by
// it: 150 blocks of 46.44 ms end by 7000 ms. (Counting 46 ms a block would
// have passed 7000 only at the 153rd and played two more.)
TEST_F(AsfPlayback, EndLimitEndsAtTheRightBlockAndPositionsDoNotLag) {
    ToCallbacks();
    OpenFile(path);
    ASSERT_TRUE(api.SetLimits(h, 0, 7000));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    const Bytes pcm = sink.AllBytes();
    EXPECT_EQ(pcm.size(), 150 * kBlockBytes);
    EXPECT_EQ(pcm, Slice(reference, 0, pcm.size()));
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0})) << "the output is closed";
    EXPECT_EQ(api.GetPos(h), -1) << "pmEnded was read";

    // While playing, the position is the end of the last block handed over,
    // a block held by the pause included.
    sink.blocks.clear();
    sink.holdAfterFirstBlock = true;
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.SetLimits(h, 0, 0));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(sink.WaitForBlocks(1));
    EXPECT_EQ(api.GetPos(h), 46);
    ASSERT_TRUE(api.Pause(h));
    sink.Release();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (api.GetPos(h) != 92 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(api.GetPos(h), 92);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.BlockCount(), 1u) << "a pause holds";
    ASSERT_TRUE(api.Resume(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(sink.AllBytes(), reference);
}

TEST_F(AsfPlayback, StartLimitsTheReaderCanAndCannotReach) {
    ToCallbacks();
    OpenFile(path);
    // 5000 ms to the end: from the sample of 5000 ms.
    ASSERT_TRUE(api.SetLimits(h, 5000, 0));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    const std::size_t at = platform::FrameAtMs(5000, 44100) * 4;
    Bytes pcm = sink.AllBytes();
    EXPECT_EQ(pcm.size(), reference.size() - at);
    EXPECT_LE(MaxSampleDifference(Slice(pcm, 0, 32768), reference, at).value_or(99999), 64);

    // An end below the start is raised to it: the first block ends the playback.
    sink.blocks.clear();
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.SetLimits(h, 5000, 3000));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(sink.BlockCount(), 0u);

    // Past the end the reader refuses: it is sought to 0 and plays it all.
    sink.blocks.clear();
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.SetLimits(h, 60000, 0));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(sink.AllBytes(), reference);
}

TEST_F(AsfPlayback, SetPosLandsOrGoesOnFromWhereItWas) {
    ToCallbacks();
    sink.holdAfterFirstBlock = true;
    OpenFile(path);
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(sink.WaitForBlocks(1));
    // Refused by the reader (past the end): still 1, and the playback goes
    // on from where it was, nothing lost or played twice.
    std::thread release([&] {
        std::this_thread::sleep_for(50ms);
        sink.Release();
    });
    EXPECT_TRUE(api.SetPos(h, 60000));
    release.join();
    ASSERT_TRUE(WaitForEnd());
    const Bytes all = sink.AllBytes();
    EXPECT_EQ(all.size(), reference.size());
    EXPECT_LE(MaxSampleDifference(all, reference, 0).value_or(99999), 64);

    // While paused: the reader goes to 6000 ms, its next block waits for the resume.
    sink.blocks.clear();
    sink.released = false;
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(sink.WaitForBlocks(1));
    ASSERT_TRUE(api.Pause(h));
    std::thread releaseAgain([&] {
        std::this_thread::sleep_for(50ms);
        sink.Release();
    });
    EXPECT_TRUE(api.SetPos(h, 6000)) << "while paused, without a deadlock";
    releaseAgain.join();
    EXPECT_EQ(api.GetPlayerMode(h), pmPaused);
    const std::size_t before = sink.BlockCount();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink.BlockCount(), before) << "still paused";
    EXPECT_GT(api.GetPos(h), 6000) << "the held block (the rest of a frame) counts";
    EXPECT_LE(api.GetPos(h), 6046);
    ASSERT_TRUE(api.Resume(h));
    ASSERT_TRUE(WaitForEnd());
    const auto blocks = sink.blocks;
    Bytes tail;
    for (std::size_t i = before; i < blocks.size(); ++i) tail.insert(tail.end(), blocks[i].bytes.begin(), blocks[i].bytes.end());
    const std::size_t at = platform::FrameAtMs(6000, 44100) * 4;
    EXPECT_EQ(tail.size(), reference.size() - at) << "from the sample of 6000 ms to the end";
    EXPECT_LE(MaxSampleDifference(Slice(tail, 0, 32768), reference, at).value_or(99999), 64);
}

TEST_F(AsfPlayback, EndsReadOnceWithDurationAndReplaysTheSameBytes) {
    ToCallbacks();
    OpenFile(path);
    const std::int32_t duration = api.GetSize(h);
    ASSERT_TRUE(api.Play(h));
    while (api.GetPlayerMode(h) == pmPlaying) std::this_thread::sleep_for(2ms);
    // The mode read above may have been the one pmEnded report: ask the position first.
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
    EXPECT_EQ(sink.AllBytes(), reference);

    sink.blocks.clear();
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.Play(h));
    // Only pmEnded answers the duration (and asking does not end the mode).
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (api.GetPos(h) != duration && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(api.GetPlayerMode(h), pmEnded);
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
    EXPECT_EQ(api.GetPos(h), -1);
    EXPECT_EQ(sink.AllBytes(), reference);
}

TEST_F(AsfPlayback, AnOutputThatRefusesEndsThePlaybackWithItsError) {
    ToCallbacks();
    sink.refuseDataAfter = 3;
    OpenFile(path);
    ASSERT_TRUE(api.Play(h));
    EXPECT_EQ(WaitUntilStopped(), pmOpened);
    EXPECT_EQ(api.LastError(h), errOutput);
    EXPECT_EQ(sink.BlockCount(), 4u);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
}

TEST_F(AsfPlayback, AnOutputModeWithoutOutputPlaysNothingAndStillEnds) {
    ASSERT_TRUE(api.SetOutputMode(h, 7));
    OpenFile(path);
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.LastError(h), errNone);
}

TEST_F(AsfPlayback, StopCloseAndDeInitEndAPlaybackAtOnceEvenWhilePaused) {
    ToCallbacks();
    OpenFile(path);
    api.SetPriority(h, 1);  // errNotImplemented stays waiting: a stop leaves it
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(sink.WaitForBlocks(2));
    ASSERT_TRUE(api.Stop(h));
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
    EXPECT_EQ(api.LastError(h), errNotImplemented);
    const std::size_t blocks = sink.BlockCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.BlockCount(), blocks) << "nothing after the stop";
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));

    for (const bool deInit : {false, true}) {
        SCOPED_TRACE(deInit ? "DmDeInitModule" : "DmClose");
        sink.blocks.clear();
        sink.released = false;
        sink.holdAfterFirstBlock = true;
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(sink.WaitForBlocks(1));
        ASSERT_TRUE(api.Pause(h));
        sink.Release();
        std::this_thread::sleep_for(100ms);  // the next block is held by the pause
        const auto start = std::chrono::steady_clock::now();
        if (deInit) {
            EXPECT_TRUE(api.DeInitModule(h));
            h = nullptr;
        } else {
            EXPECT_TRUE(api.Close(h));
            EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
            ASSERT_TRUE(api.Open(h));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

// State is per instance: two instances of one loaded library play two files
// at once, each with its own settings, text and result.
TEST_F(AsfPlayback, TwoInstancesPlayTwoFilesAtOnce) {
    std::vector<std::string> options{"-c:a", "wmav1", "-metadata", "Title=Second"};
    const std::string other = Wma("other.wma", {22050, 1, 3.0}, options);
    const Bytes otherReference = FfmpegPcm(other);
    DmHandle second = api.InitModule();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, h);

    ToFile(dir.File("first.wav"));
    OpenFile(path);
    ASSERT_TRUE(api.SetOutputMode(second, omFile));
    ASSERT_TRUE(api.SetOutputName(second, dir.File("second.wav").c_str()));
    ASSERT_TRUE(api.SetInputName(second, other.c_str()));
    ASSERT_TRUE(api.Open(second));
    ASSERT_TRUE(api.InitStream(second));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(api.Play(second));
    ASSERT_TRUE(WaitForEnd());
    for (int i = 0; i < 10000 && api.GetPlayerMode(second) != pmEnded; ++i) std::this_thread::sleep_for(1ms);

    void* text = nullptr;
    ASSERT_TRUE(api.GetInfo2(second, &text));
    EXPECT_STREQ(static_cast<DmTextInfo*>(text)->Title, "Second");
    EXPECT_STREQ(TextInfo()->Title, "");
    EXPECT_EQ(WavData(dir.File("first.wav")), reference);
    EXPECT_EQ(WavData(dir.File("second.wav")), otherReference);
    EXPECT_TRUE(api.DeInitModule(second));
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened) << "the first instance lives on";
}

}  // namespace

// The Ogg Vorbis module playing end to end through the exports, as the
// converter drives it: Ogg to WAV against oggdec, callback output with
// limits and seeks in exact milliseconds, damaged files, and streams that
// cannot seek.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "callback_sink.h"
#include "loaded_module.h"
#include "memory_stream.h"
#include "ogg_fixture.h"
#include "sample_time.h"

using namespace testing_support;
using namespace vorbis_testing;
using namespace std::chrono_literals;
using vorbdec::FrameAtMs;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 4;
constexpr std::uint32_t kFrames = 154367;  // 3.5 s and 17 frames

Bytes From(const Bytes& pcm, std::uint32_t ms, std::uint32_t endMs = 0) {
    const std::size_t from = std::min(pcm.size(), FrameAtMs(ms, kRate) * kFrameBytes);
    const std::size_t to = endMs == 0 ? pcm.size() : std::min(pcm.size(), FrameAtMs(endMs, kRate) * kFrameBytes);
    return Bytes(pcm.begin() + static_cast<std::ptrdiff_t>(from), pcm.begin() + static_cast<std::ptrdiff_t>(to));
}

class VorbisPlayback : public LoadedModule {
protected:
    VorbisPlayback() : LoadedModule("vorbdec.dmod") {}
    void SetUp() override {
        LoadedModule::SetUp();
        ogg = EncodeOgg(dir, "tone.ogg", ToneWav(2, kRate, kFrames), {"--serial", "21"});
        reference = OggdecPcm(ogg);
        ASSERT_EQ(reference.size(), kFrames * kFrameBytes);
    }
    void OpenFile(const std::string& path) {
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
    void OpenStream(const Bytes& bytes, bool canSeek) {
        memory.bytes = bytes;
        memory.canSeek = canSeek;
        ASSERT_TRUE(api.SetInputMode(h, imCallback));
        ASSERT_TRUE(memory.Install(api.SetInCB, h));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
    void ToCallbacks() {
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
    }
    void ToFile(const std::string& path) {
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, path.c_str()));
    }

    std::string ogg;
    Bytes reference;
    MemoryStream memory;
    CallbackSink sink;
};

// The converter's road: file input, WAV file output, poll until the end.
TEST_F(VorbisPlayback, ConvertsToTheWavThatOggdecWrites) {
    const std::string wav = dir.File("tone.wav");
    ToFile(wav);
    OpenFile(ogg);
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened) << "pmEnded is reported once";
    EXPECT_EQ(api.LastError(h), errNone);
    const Bytes written = ReadFile(wav);
    ASSERT_GT(written.size(), 44u);
    EXPECT_EQ(Le16At(written, 22), 2);
    EXPECT_EQ(Le32At(written, 24), kRate);
    EXPECT_EQ(Le16At(written, 34), 16);
    EXPECT_TRUE(WavData(written) == reference);

    // The input stands at the start again and plays once more.
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(WavData(ReadFile(wav)) == reference);
}

TEST_F(VorbisPlayback, StreamsFromTheCallersCallbacks) {
    for (bool canSeek : {true, false}) {
        SCOPED_TRACE(canSeek ? "seekable" : "front to back");
        CallbackSink out;
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(out.Install(api.SetOutCB, h));
        OpenStream(ReadFile(ogg), canSeek);
        EXPECT_EQ(api.CanSetPos(h) != 0, canSeek);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(out.AllBytes() == reference);
        {
            std::lock_guard lock(out.mutex);
            for (const auto& b : out.blocks) {
                EXPECT_LE(b.bytes.size(), 16384u);
                EXPECT_EQ(b.bits, 16);
                EXPECT_EQ(b.channels, 2);
                EXPECT_EQ(b.rate, static_cast<int32_t>(kRate));
            }
        }
        // Once more: a seekable stream starts again; one read front to back
        // cannot, and says so.
        EXPECT_EQ(api.InitStream(h) != 0, canSeek);
        EXPECT_EQ(api.LastError(h), canSeek ? errNone : errInput);
        EXPECT_TRUE(api.Close(h));
        EXPECT_EQ(memory.closes.load(), memory.opens.load());
    }
}

// Start and end limits in exact milliseconds: the first frame delivered is
// the frame of the start, the last the one before the frame of the end.
TEST_F(VorbisPlayback, LimitsCutAtTheirFrames) {
    struct Case {
        std::uint32_t start, end;
    };
    ToCallbacks();
    for (const Case c : {Case{250, 1250}, Case{0, 1}, Case{3001, 0}, Case{1234, 1234}}) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        {
            std::lock_guard lock(sink.mutex);
            sink.blocks.clear();
        }
        OpenFile(ogg);
        ASSERT_TRUE(api.SetLimits(h, c.start, c.end));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(sink.AllBytes() == From(reference, c.start, c.end)) << sink.AllBytes().size();
        EXPECT_TRUE(api.Close(h));
    }
    // A start at or past the end: nothing to play, and the playback ends.
    OpenFile(ogg);
    ASSERT_TRUE(api.SetLimits(h, 60000, 0));
    ASSERT_TRUE(api.Play(h));
    EXPECT_TRUE(WaitForEnd());
}

TEST_F(VorbisPlayback, SeekWhilePausedLandsOnTheFrame) {
    ToCallbacks();
    sink.holdAfterFirstBlock = true;
    OpenFile(ogg);
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(sink.WaitForBlocks(1));
    ASSERT_TRUE(api.Pause(h));
    sink.Release();
    EXPECT_TRUE(api.SetPos(h, 2345));
    EXPECT_EQ(api.GetPos(h), 2345);
    EXPECT_FALSE(api.SetPos(h, 3501)) << "past the end";
    EXPECT_EQ(api.GetPos(h), 2345);
    const std::size_t before = sink.BlockCount();
    ASSERT_TRUE(api.Resume(h));
    ASSERT_TRUE(WaitForEnd());
    std::lock_guard lock(sink.mutex);
    Bytes after;
    for (std::size_t i = before; i < sink.blocks.size(); ++i) {
        after.insert(after.end(), sink.blocks[i].bytes.begin(), sink.blocks[i].bytes.end());
    }
    EXPECT_TRUE(after == From(reference, 2345));
}

// A cut file plays what it holds and ends; a file with a damaged page plays
// on past the hole. Both end as oggdec's output does.
TEST_F(VorbisPlayback, DamagedFilesPlayToTheEnd) {
    const Bytes whole = ReadFile(ogg);
    const auto pages = PageOffsets(whole);
    ASSERT_GE(pages.size(), 4u);
    // Cut inside the last page; all audio pages before it are whole.
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(pages.back() + 20));
    Bytes corrupt = whole;
    corrupt[pages[pages.size() - 2] + 50] ^= 0x33;
    for (const auto& [name, bytes] : {std::pair{"cut.ogg", cut}, std::pair{"corrupt.ogg", corrupt}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        WriteFile(path, bytes);
        const std::string wav = path + ".wav";
        ToFile(wav);
        OpenFile(path);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errNone);
        const Bytes pcm = WavData(ReadFile(wav));
        EXPECT_TRUE(pcm == OggdecPcm(path));
        EXPECT_LT(pcm.size(), reference.size());
        EXPECT_GT(pcm.size(), reference.size() / 3);
        EXPECT_TRUE(api.Close(h));
    }
}

}  // namespace

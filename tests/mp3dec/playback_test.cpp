// The MPEG audio module playing end to end, against the mpg123 program's
// decode of the same file: MPEG-1, 2 and 2.5, layers II and III, mono and
// stereo, gapless length, durations, limits and seeks in exact milliseconds,
// the caller's stream with and without seeking, and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "callback_sink.h"
#include "module_playback.h"
#include "memory_stream.h"
#include "mp3_fixture.h"
#include "mp3_module.h"
#include "sample_time.h"

using namespace testing_support;
using namespace mp3_testing;
using platform::FrameAtMs;
using platform::MsAtFrame;
using vorbis_testing::ToneWav;
using vorbis_testing::WavData;

namespace {

const std::vector<std::string> kLame128{"-c:a", "libmp3lame", "-b:a", "128k"};

class Mp3Playback : public ModulePlayback {
protected:
    Mp3Playback() : ModulePlayback("mp3dec.dmod") {}

    // Plays what is open to its end through fresh output callbacks; the PCM.
    Bytes PlayToCallbacks(std::uint32_t start = 0, std::uint32_t end = 0) {
        CallbackSink out;
        EXPECT_TRUE(api.SetOutputMode(h, omCallback));
        EXPECT_TRUE(out.Install(api.SetOutCB, h));
        EXPECT_TRUE(api.SetLimits(h, start, end));
        EXPECT_TRUE(api.Play(h));
        EXPECT_TRUE(WaitForEnd());
        return out.AllBytes();
    }
    // The tone file most tests play: 2.5 s and 17 frames, 44.1 kHz stereo.
    std::string ToneMp3(const std::string& name = "tone.mp3") {
        return EncodeMpeg(dir, name, ToneWav(2, 44100, kToneFrames), kLame128);
    }
    static constexpr std::uint32_t kToneFrames = 44100 * 5 / 2 + 17;
};

Bytes FromMs(const Bytes& pcm, std::uint32_t rate, std::size_t frameBytes, std::uint32_t ms, std::uint32_t endMs = 0) {
    return Slice(pcm, FrameAtMs(ms, rate) * frameBytes, endMs == 0 ? SIZE_MAX : FrameAtMs(endMs, rate) * frameBytes);
}

// Each MPEG version, layer and channel count as ffmpeg encodes it: the module
// writes the WAV file mpg123 decodes, byte for byte, in the stream's rate and
// channels; a LAME-encoded file (Xing and LAME header) plays exactly the
// frames of its source; the duration is the decoded length, to the millisecond.
TEST_F(Mp3Playback, DecodesAsMpg123Does) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::vector<std::string> codec;
        bool gapless;  // LAME's header states the delay and padding
    };
    const Case cases[] = {
        {"MPEG-1 layer III stereo 44.1 kHz", 2, 44100, kLame128, true},
        {"MPEG-1 layer III mono 32 kHz VBR", 1, 32000, {"-c:a", "libmp3lame", "-q:a", "4"}, true},
        {"MPEG-1 layer III 48 kHz without Xing header", 2, 48000, {"-c:a", "libmp3lame", "-write_xing", "0"}, false},
        {"MPEG-2 layer III stereo 22.05 kHz", 2, 22050, {"-c:a", "libmp3lame", "-b:a", "64k"}, true},
        {"MPEG-2 layer III mono 16 kHz", 1, 16000, {"-c:a", "libmp3lame", "-b:a", "32k"}, true},
        // At 24 and 12 kHz the LAME header ffmpeg writes leaves 30 samples of
        // padding in; mpg123 plays them too.
        {"MPEG-2 layer III stereo 24 kHz", 2, 24000, {"-c:a", "libmp3lame", "-b:a", "64k"}, false},
        {"MPEG-2.5 layer III mono 8 kHz", 1, 8000, {"-c:a", "libmp3lame", "-b:a", "16k"}, true},
        {"MPEG-2.5 layer III stereo 11.025 kHz", 2, 11025, {"-c:a", "libmp3lame", "-b:a", "32k"}, true},
        {"MPEG-2.5 layer III mono 12 kHz", 1, 12000, {"-c:a", "libmp3lame", "-b:a", "24k"}, false},
        {"MPEG-1 layer II stereo 48 kHz", 2, 48000, {"-c:a", "mp2", "-b:a", "192k"}, false},
        {"MPEG-2 layer II mono 24 kHz", 1, 24000, {"-c:a", "mp2", "-b:a", "64k"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t frames = c.rate * 6 / 5 + 17;
        const bool layer2 = c.codec[1] == "mp2";
        const std::string path =
            EncodeMpeg(dir, "c" + std::to_string(n++) + (layer2 ? ".mp2" : ".mp3"), ToneWav(c.channels, c.rate, frames), c.codec);
        const Bytes reference = Mpg123Pcm(path);
        const std::size_t frameBytes = c.channels * 2u;
        ASSERT_GT(reference.size(), frames * frameBytes / 2);

        const std::string wav = path + ".wav";
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, wav.c_str()));
        OpenFile(path);
        DmFormatInfo16 info{};
        std::uint32_t size = sizeof info;
        ASSERT_TRUE(api.GetInfo1(h, &info, &size));
        EXPECT_EQ(info.Channels, c.channels);
        EXPECT_EQ(info.SampleRate, c.rate);
        EXPECT_EQ(info.BitsPerSample, 16u);
        EXPECT_GT(info.BitRate, 0u);
        const std::int32_t duration = api.GetSize(h);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errNone);
        const Bytes written = ReadFile(wav);
        ASSERT_GT(written.size(), 44u);
        EXPECT_EQ(Le16At(written, 22), c.channels);
        EXPECT_EQ(Le32At(written, 24), c.rate);
        const Bytes pcm = WavData(written);
        EXPECT_TRUE(pcm == reference) << pcm.size() << " bytes, mpg123 " << reference.size();
        if (c.gapless) {
            EXPECT_EQ(pcm.size(), frames * frameBytes) << "the source's frames";
        }
        EXPECT_EQ(duration, static_cast<std::int32_t>(MsAtFrame(reference.size() / frameBytes, c.rate)));
        EXPECT_TRUE(api.Close(h));
    }
}

// The caller's stream: one that can seek plays as the file does and starts
// again; one read front to back knows its length from the Xing header, or,
// without one, not before its end (and that is no failure).
TEST_F(Mp3Playback, StreamsFromTheCallersCallbacks) {
    const std::string xing = ToneMp3();
    const std::string bare = EncodeMpeg(dir, "bare.mp3", ToneWav(2, 44100, kToneFrames),
                                        {"-c:a", "libmp3lame", "-write_xing", "0"});
    struct Case {
        const char* name;
        const std::string& path;
        bool canSeek;
        bool lengthKnown;
    };
    for (const Case& c : {Case{"seekable", xing, true, true}, Case{"front to back, Xing", xing, false, true},
                          Case{"seekable, no Xing", bare, true, true},
                          Case{"front to back, no Xing", bare, false, false}}) {
        SCOPED_TRACE(c.name);
        const Bytes reference = Mpg123Pcm(c.path);
        const auto lengthMs = static_cast<std::int32_t>(MsAtFrame(reference.size() / 4, 44100));
        OpenStream(ReadFile(c.path), c.canSeek);
        EXPECT_EQ(api.CanSetPos(h) != 0, c.canSeek);
        EXPECT_EQ(api.GetSize(h), c.lengthKnown ? lengthMs : -1);
        EXPECT_EQ(api.LastError(h), errNone);
        EXPECT_TRUE(PlayToCallbacks() == reference);
        EXPECT_EQ(api.LastError(h), errNone);
        // Once more: a seekable stream starts again; one read front to back cannot, and says so.
        EXPECT_EQ(api.InitStream(h) != 0, c.canSeek);
        EXPECT_EQ(api.LastError(h), c.canSeek ? errNone : errInput);
        if (c.canSeek) {
            EXPECT_TRUE(PlayToCallbacks() == reference);
        }
        EXPECT_TRUE(api.Close(h));
        EXPECT_EQ(memory.closes.load(), memory.opens.load());
        ASSERT_TRUE(api.SetInputMode(h, imFile));
    }
}

// Start and end limits land on their frames: slices of mpg123's full decode,
// from a file and from a stream read front to back (which skips by decoding).
TEST_F(Mp3Playback, LimitsCutAtTheirFrames) {
    const std::string path = ToneMp3();
    const Bytes reference = Mpg123Pcm(path);
    struct Case {
        std::uint32_t start, end;
    };
    for (bool canSeek : {true, false}) {
        for (const Case c : {Case{250, 1250}, Case{0, 1}, Case{2001, 0}, Case{1234, 1234}, Case{7, 2499}}) {
            SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end) + (canSeek ? "" : ", front to back"));
            OpenStream(ReadFile(path), canSeek);
            const Bytes pcm = PlayToCallbacks(c.start, c.end);
            EXPECT_TRUE(pcm == FromMs(reference, 44100, 4, c.start, c.end)) << pcm.size();
            EXPECT_EQ(api.LastError(h), errNone);
            EXPECT_TRUE(api.Close(h));
        }
    }
    // A start at or past the end: nothing to play, and the playback ends.
    ASSERT_TRUE(api.SetInputMode(h, imFile));
    OpenFile(path);
    EXPECT_TRUE(PlayToCallbacks(60000, 0).empty());
}

// Seeks while paused, forward and back, land on the exact frame.
TEST_F(Mp3Playback, SeekWhilePausedLandsOnTheFrame) {
    const std::string path = ToneMp3();
    const Bytes reference = Mpg123Pcm(path);
    for (std::uint32_t target : {2345u, 3u, 1100u}) {
        SCOPED_TRACE(target);
        CallbackSink sink;
        sink.holdAfterFirstBlock = true;
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
        OpenFile(path);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(sink.WaitForBlocks(1));
        ASSERT_TRUE(api.Pause(h));
        sink.Release();
        EXPECT_TRUE(api.SetPos(h, target));
        EXPECT_EQ(api.GetPos(h), static_cast<std::int32_t>(target));
        EXPECT_FALSE(api.SetPos(h, 2600)) << "past the end";
        const std::size_t before = sink.BlockCount();
        ASSERT_TRUE(api.Resume(h));
        ASSERT_TRUE(WaitForEnd());
        Bytes after;
        {
            std::lock_guard lock(sink.mutex);
            for (std::size_t i = before; i < sink.blocks.size(); ++i) {
                after.insert(after.end(), sink.blocks[i].bytes.begin(), sink.blocks[i].bytes.end());
            }
        }
        EXPECT_TRUE(after == FromMs(reference, 44100, 4, target)) << after.size();
        EXPECT_TRUE(api.Close(h));
    }
}

// Damaged files play what mpg123 makes of them and never crash. A file cut
// off before the length its Xing header states ends with errInput where its
// data stops (the converter's "converted only up to"), from a file and from a
// stream read front to back; damage inside is played through. Junk after the
// last frame is not played: the length the header states ends the stream
// (mpg123 decodes a frame of it).
TEST_F(Mp3Playback, DamagedFilesPlayWhatTheyHold) {
    const Bytes whole = ReadFile(ToneMp3());
    Bytes flipped = whole;
    for (std::size_t at = whole.size() / 3; at < whole.size() * 2 / 3; at += 997) flipped[at] ^= 0x5A;
    Bytes junkAfter = whole;
    const Bytes junk = PatternBytes(700, 9);
    junkAfter.insert(junkAfter.end(), junk.begin(), junk.end());
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t code;  // -1: either
        bool asMpg123 = true;  // else as the undamaged file
    };
    const Case cases[] = {
        {"cut inside a frame", Slice(whole, 0, whole.size() * 3 / 5 + 5), errInput},
        {"cut after a few frames", Slice(whole, 0, 3000), errInput},
        {"bits flipped inside", flipped, -1},
        {"junk after the last frame", junkAfter, errNone, false},
    };
    const Bytes undamaged = Mpg123Pcm(dir.File("tone.mp3"));
    for (const Case& c : cases) {
        const std::string path = dir.File("damaged.mp3");
        WriteFile(path, c.bytes);
        const Bytes expected = c.asMpg123 ? Mpg123Pcm(path) : undamaged;
        ASSERT_FALSE(expected.empty()) << c.name;
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? ", file" : ", front to back"));
            if (fromFile) {
                OpenFile(path);
            } else {
                OpenStream(c.bytes, false);
            }
            const Bytes pcm = PlayToCallbacks();
            const std::int32_t code = api.LastError(h);
            if (c.code >= 0) {
                EXPECT_EQ(code, c.code);
            }
            EXPECT_TRUE(pcm == expected) << pcm.size() << " bytes, mpg123 " << expected.size();
            EXPECT_TRUE(api.Close(h));
            ASSERT_TRUE(api.SetInputMode(h, imFile));
        }
    }
}

}  // namespace

namespace {

// In-process, where the test can see pmEnded before a poll takes it: a file
// cut off before the length its Xing header states ends with errInput, its
// position and its length both at the time reached, as the converter's
// "converted only up to" line reads them.
TEST(Mp3CutShort, EndsAtTheTimeReachedWithInputError) {
    TempDir dir;
    const std::string whole = EncodeMpeg(dir, "whole.mp3", ToneWav(2, 44100, 44100 * 2), kLame128);
    const Bytes bytes = ReadFile(whole);
    const std::string cut = dir.File("cut.mp3");
    WriteFile(cut, Slice(bytes, 0, bytes.size() / 2));
    const Bytes expected = Mpg123Pcm(cut);
    const std::string wav = dir.File("out.wav");

    mp3dec::Mp3Module m;
    ASSERT_TRUE(m.SetInputName(cut.c_str()));
    ASSERT_TRUE(m.SetOutputMode(omFile));
    ASSERT_TRUE(m.SetOutputName(wav.c_str()));
    ASSERT_TRUE(m.Open());
    ASSERT_TRUE(m.InitStream());
    EXPECT_EQ(m.GetSize(), 2000) << "the length the header states";
    ASSERT_TRUE(m.Play());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m.Mode() != pmEnded && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(m.Mode(), pmEnded);
    const auto reached = static_cast<std::int32_t>(MsAtFrame(expected.size() / 4, 44100));
    EXPECT_LT(reached, 1100);
    EXPECT_EQ(m.GetPos(), reached);
    EXPECT_EQ(m.GetSize(), reached);
    EXPECT_EQ(m.TakeError(), errInput);
    EXPECT_TRUE(WavData(ReadFile(wav)) == expected);
}

}  // namespace

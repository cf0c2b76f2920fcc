// The FLAC module playing end to end, as a host drives it: WAV output against
// flac -d at the source's depth (8, 16, 24, 32 bits, 5.1, Ogg FLAC), file and
// callback input, limits and seeks in exact frames, the length, damaged and
// foreign files, and the text fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "callback_sink.h"
#include "flac_fixture.h"
#include "module_playback.h"
#include "memory_stream.h"
#include "ogg_fixture.h"
#include "sample_time.h"

using namespace testing_support;
using namespace flac_testing;
using platform::FrameAtMs;
using vorbis_testing::WavData;

namespace {

class FlacPlayback : public ModulePlayback {
protected:
    FlacPlayback() : ModulePlayback("flacdec.dmod") {}

    Bytes Delivered() {
        Bytes all = sink.AllBytes();
        std::lock_guard lock(sink.mutex);
        sink.blocks.clear();
        return all;
    }
    // Plays the open stream to its end; the last error it ended with.
    std::int32_t PlayToEnd() {
        EXPECT_TRUE(api.Play(h));
        EXPECT_TRUE(WaitForEnd());
        return api.LastError(h);
    }

};

// Frames from..to of interleaved PCM (to 0: the end).
Bytes Slice(const Bytes& pcm, std::size_t frameBytes, std::uint64_t from, std::uint64_t to = 0) {
    const std::size_t begin = std::min(pcm.size(), from * frameBytes);
    const std::size_t end = to == 0 ? pcm.size() : std::min(pcm.size(), to * frameBytes);
    return Bytes(pcm.begin() + static_cast<std::ptrdiff_t>(begin), pcm.begin() + static_cast<std::ptrdiff_t>(end));
}

struct FormatCase {
    const char* name;
    Source source;
    std::vector<std::string> options;
};

// FLAC's channel order for 1 to 8 channels is the WAV order of the default
// speaker masks, so the samples go out as flac -d writes them, mask included.
TEST_F(FlacPlayback, WavOutputIsWhatFlacDecodeWrites) {
    const FormatCase cases[] = {
        {"16-bit stereo", {2, 44100, 16, 1.3}, {}},
        {"24-bit 5.1", {6, 48000, 24, 0.7}, {}},
        {"8-bit mono", {1, 8000, 8, 1.1}, {}},
        {"32-bit stereo", {2, 22050, 32, 0.5}, {}},
        {"Ogg FLAC 16-bit stereo", {2, 44100, 16, 1.3}, {"--ogg"}},
        {"Ogg FLAC 24-bit 7.1", {8, 48000, 24, 0.4}, {"--ogg"}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ogg = !c.options.empty();
        const std::string flac = EncodeFlac(dir, std::string(c.name) + (ogg ? ".oga" : ".flac"), c.source, c.options);
        const Bytes expected = FlacDecodedWav(flac);
        const std::string wav = flac + ".wav";
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, wav.c_str()));
        OpenFile(flac);
        DmFormatInfo16 info{};
        std::uint32_t size = sizeof info;
        ASSERT_TRUE(api.GetInfo1(h, &info, &size));
        EXPECT_EQ(info.BitsPerSample, c.source.bits);
        EXPECT_EQ(info.Channels, c.source.channels);
        EXPECT_GT(info.BitRate, 0u);
        // The length, within a millisecond of what is decoded.
        const std::size_t frameBytes = c.source.channels * c.source.bits / 8u;
        const double decodedMs = 1000.0 * static_cast<double>(WavData(expected).size() / frameBytes) / c.source.rate;
        EXPECT_NEAR(api.GetSize(h), decodedMs, 1.0);
        EXPECT_EQ(PlayToEnd(), errNone);
        const Bytes written = ReadFile(wav);
        EXPECT_TRUE(WavData(written) == WavData(expected)) << WavData(written).size() << " bytes";
        ASSERT_GE(written.size(), 40u);
        EXPECT_EQ(Le16At(written, 22), c.source.channels);
        EXPECT_EQ(Le32At(written, 24), c.source.rate);
        EXPECT_EQ(Le16At(written, 34), c.source.bits);
        if (Le16At(expected, 20) == 0xFFFE) {
            EXPECT_EQ(Le16At(written, 20), 0xFFFE);
            EXPECT_EQ(Le32At(written, 40), Le32At(expected, 40)) << "channel mask";
        }
        EXPECT_TRUE(api.Close(h));
    }
}

// The caller's stream, seekable or read front to back, native and Ogg.
TEST_F(FlacPlayback, PlaysTheCallersStream) {
    ToCallbacks();
    for (const char* kind : {".flac", ".oga"}) {
        const std::string flac = EncodeFlac(dir, std::string("s") + kind, {2, 44100, 16, 1.2},
                                            kind[1] == 'o' ? std::vector<std::string>{"--ogg"} : std::vector<std::string>{});
        const Bytes expected = WavData(FlacDecodedWav(flac));
        for (bool canSeek : {true, false}) {
            SCOPED_TRACE(std::string(kind) + (canSeek ? " seekable" : " front to back"));
            OpenStream(ReadFile(flac), canSeek);
            EXPECT_EQ(api.CanSetPos(h) != 0, canSeek);
            EXPECT_EQ(PlayToEnd(), errNone);
            EXPECT_TRUE(Delivered() == expected);
            // Once more: a seekable stream starts again; one read front to back cannot.
            EXPECT_EQ(api.InitStream(h) != 0, canSeek);
            EXPECT_EQ(api.LastError(h), canSeek ? errNone : errInput);
            EXPECT_TRUE(api.Close(h));
            EXPECT_EQ(memory.closes.load(), memory.opens.load());
            ASSERT_TRUE(api.SetInputMode(h, imFile));
        }
    }
}

// Start and end limits and seeks land on their frames, in a native and an Ogg
// stream, against slices of flac -d's decode; also when the stream is read
// front to back (which moves forward by decoding).
TEST_F(FlacPlayback, LimitsAndSeeksLandOnTheirFrames) {
    constexpr std::uint32_t kRate = 44100;
    constexpr std::size_t kFrameBytes = 6 * 3;
    ToCallbacks();
    struct Limits {
        std::uint32_t start, end;
    };
    for (const char* kind : {".flac", ".oga"}) {
        const bool ogg = kind[1] == 'o';
        const std::string flac = EncodeFlac(dir, std::string("l") + kind, {6, kRate, 24, 2.5},
                                            ogg ? std::vector<std::string>{"--ogg"} : std::vector<std::string>{});
        const Bytes pcm = WavData(FlacDecodedWav(flac));
        for (bool canSeek : {true, false}) {
            for (const Limits l : {Limits{250, 1250}, Limits{0, 1}, Limits{1001, 0}, Limits{777, 778}, Limits{2499, 0}}) {
                SCOPED_TRACE(std::string(kind) + (canSeek ? " seekable " : " front to back ") +
                             std::to_string(l.start) + " to " + std::to_string(l.end));
                OpenStream(ReadFile(flac), canSeek);
                ASSERT_TRUE(api.SetLimits(h, l.start, l.end));
                EXPECT_EQ(PlayToEnd(), errNone);
                const std::uint64_t end = l.end == 0 ? 0 : FrameAtMs(l.end, kRate);
                EXPECT_TRUE(Delivered() == Slice(pcm, kFrameBytes, FrameAtMs(l.start, kRate), end));
                EXPECT_TRUE(api.Close(h));
                ASSERT_TRUE(api.SetInputMode(h, imFile));
            }
        }
        // A seek while paused, back and forth.
        for (const std::uint32_t target : {2111u, 345u}) {
            SCOPED_TRACE(std::string(kind) + " seek to " + std::to_string(target));
            sink.holdAfterFirstBlock = true;
            sink.released = false;
            OpenFile(flac);
            ASSERT_TRUE(api.SetLimits(h, 0, 0));
            ASSERT_TRUE(api.Play(h));
            ASSERT_TRUE(sink.WaitForBlocks(1));
            ASSERT_TRUE(api.Pause(h));
            sink.Release();
            Delivered();
            ASSERT_TRUE(api.SetPos(h, static_cast<std::int32_t>(target)));
            EXPECT_EQ(api.GetPos(h), static_cast<std::int32_t>(target));
            ASSERT_TRUE(api.Resume(h));
            ASSERT_TRUE(WaitForEnd());
            sink.holdAfterFirstBlock = false;
            const Bytes after = Delivered();
            // Blocks queued before the pause may still arrive; what follows the seek ends the stream.
            const Bytes expected = Slice(pcm, kFrameBytes, FrameAtMs(target, kRate));
            ASSERT_GE(after.size(), expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.end() - static_cast<std::ptrdiff_t>(expected.size())));
            EXPECT_EQ(api.LastError(h), errNone);
            EXPECT_TRUE(api.Close(h));
        }
    }
}

// A stream that ends short of its STREAMINFO, or whose data is damaged, plays
// what it holds and ends with errInput; so does a whole playback whose
// samples do not match the MD5 signature. A stream without a length plays
// whole and tells its length at the end.
TEST_F(FlacPlayback, DamagedStreamsEndWithInputError) {
    const std::string flac = EncodeFlac(dir, "d.flac", {2, 44100, 16, 2.0});
    const Bytes whole = ReadFile(flac);
    const Bytes pcm = WavData(FlacDecodedWav(flac));
    Bytes flipped = whole;
    flipped[whole.size() / 2] ^= 0x10;
    const auto prefix = [&](std::size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)); };
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t error;
        bool wholePcm;       // all of flac -d's samples arrive
        bool lengthKnown;
    };
    const Case cases[] = {
        {"truncated", prefix(whole.size() / 2), errInput, false, true},
        {"truncated early", prefix(whole.size() / 8), errInput, false, true},
        {"a bit flipped", flipped, errInput, false, true},
        {"MD5 signature not matching", WithWrongMd5(whole), errInput, true, true},
        {"no length", WithoutLength(whole), errNone, true, false},
        {"no length, MD5 signature not matching", WithWrongMd5(WithoutLength(whole)), errInput, true, false},
    };
    ToCallbacks();
    for (const Case& c : cases) {
        for (bool canSeek : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (canSeek ? " seekable" : " front to back"));
            OpenStream(c.bytes, canSeek);
            EXPECT_EQ(api.GetSize(h) >= 0, c.lengthKnown);
            api.LastError(h);
            EXPECT_EQ(PlayToEnd(), c.error);
            const Bytes got = Delivered();
            if (c.wholePcm) {
                EXPECT_TRUE(got == pcm);
            } else {
                EXPECT_LT(got.size(), pcm.size());
            }
            EXPECT_TRUE(api.Close(h));
            ASSERT_TRUE(api.SetInputMode(h, imFile));
        }
    }
    // A playback of part of the stream does not check the signature.
    OpenStream(WithWrongMd5(whole), true);
    ASSERT_TRUE(api.SetLimits(h, 500, 0));
    EXPECT_EQ(PlayToEnd(), errNone);
    EXPECT_TRUE(Delivered() == Slice(pcm, 4, FrameAtMs(500, 44100)));
}

// Files the module cannot read are refused while opening with errInput, so
// that a host tries the next module.
TEST_F(FlacPlayback, RefusesWhatIsNotFlac) {
    const std::string vorbis = vorbis_testing::EncodeOgg(dir, "vorbis.oga", vorbis_testing::ToneWav(2, 44100, 20000));
    const std::string zero = dir.File("zero.flac");
    WriteFile(zero, {});
    const std::string wav = dir.File("wave.flac");
    WriteFile(wav, vorbis_testing::ToneWav(2, 44100, 20000));
    const std::string header = dir.File("header.flac");
    WriteFile(header, Bytes{'f', 'L', 'a', 'C'});
    const Bytes flac = ReadFile(EncodeFlac(dir, "whole.flac", {2, 44100, 16, 0.5}));
    const std::string metadataCut = dir.File("metadata-cut.flac");
    WriteFile(metadataCut, Bytes(flac.begin(), flac.begin() + 30));
    for (const std::string& path : {vorbis, zero, wav, header, metadataCut}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        if (api.Open(h)) {
            EXPECT_FALSE(api.InitStream(h));
        }
        EXPECT_EQ(api.LastError(h), errInput);
        api.Close(h);
    }
}

TEST_F(FlacPlayback, CommentsFillTheTextFields) {
    const std::string flac =
        EncodeFlac(dir, "t.flac", {1, 8000, 16, 0.2},
                   {"-T", "title=Tïtle", "-T", "ARTIST=Someone", "-T", "ALBUM=Record", "-T", "COMMENT=remark",
                    "-T", "GENRE=Folk", "-T", "DATE=1999", "-T", "COPYRIGHT=free", "-T", "ARTIST=Second"});
    OpenFile(flac);
    void* info = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &info));
    const auto* text = static_cast<const DmTextInfo*>(info);
    EXPECT_STREQ(text->Title, "Tïtle");
    EXPECT_STREQ(text->Author, "Someone");
    EXPECT_STREQ(text->Album, "Record");
    EXPECT_STREQ(text->Description, "remark");
    EXPECT_STREQ(text->Genre, "Folk");
    EXPECT_STREQ(text->Year, "1999");
    EXPECT_STREQ(text->Copyright, "free");
}

}  // namespace

// The FFmpeg module playing end to end through the exports, as a host drives
// it, against ffmpeg and ffprobe on files made by ffmpeg's encoders: the
// same PCM, length and tags; callback input that can and cannot seek; limits
// and seeks in exact milliseconds; damaged files and failing streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "callback_sink.h"
#include "ffdec_fixture.h"
#include "loaded_module.h"
#include "memory_stream.h"
#include "ogg_fixture.h"  // WavData

using namespace testing_support;
using namespace ffdec_testing;
using vorbis_testing::WavData;

namespace {

class FfmpegPlayback : public LoadedModule {
protected:
    FfmpegPlayback() : LoadedModule("ffdec.dmod") {}

    void OpenFile(const std::string& path) {
        ASSERT_TRUE(api.SetInputMode(h, imFile));
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
    void OpenStream(MemoryStream& memory) {
        ASSERT_TRUE(api.SetInputMode(h, imCallback));
        ASSERT_TRUE(memory.Install(api.SetInCB, h));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
    void ToCallbacks(CallbackSink& sink) {
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
    }
    // Plays the open input into a WAV file to its end; the file's bytes.
    Bytes PlayToWav() {
        const std::string wav = dir.File("out.wav");
        EXPECT_TRUE(api.SetOutputMode(h, omFile));
        EXPECT_TRUE(api.SetOutputName(h, wav.c_str()));
        EXPECT_TRUE(api.Play(h));
        EXPECT_TRUE(WaitForEnd());
        return ReadFile(wav);
    }
};

// --- the same PCM, length, tags and channel order as ffmpeg ---------------------

struct Format {
    const char* name;
    Tone tone;
    std::vector<std::string> options;
    std::uint32_t bits;  // what the module delivers; ffmpeg is asked for the same
    // The PCM ends where an MP4 edit list says, at the tone's length: ffmpeg
    // keeps the encoder's padding after it.
    bool editList = false;
    // The container counts the samples that play; else (Matroska) the
    // length is its stated duration, as ffprobe reports it.
    bool exactCount = true;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class DecodesAsFfmpeg : public FfmpegPlayback, public ::testing::WithParamInterface<Format> {};

TEST_P(DecodesAsFfmpeg, SamePcmLengthTagsAndChannelOrder) {
    const Format& f = GetParam();
    std::vector<std::string> options = f.options;  // a second input comes before the output's options
    const auto tags = AllTags();
    options.insert(options.end(), tags.begin(), tags.end());
    const std::string path = Encoded(f.name, f.tone, options);
    const Bytes& reference = Reference(path, f.bits == 24 ? "s24le" : "s16le");
    ASSERT_FALSE(reference.empty());

    OpenFile(path);
    DmFormatInfo16 info{};
    std::uint32_t size = sizeof info;
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(info.Channels, f.tone.channels);
    EXPECT_EQ(info.SampleRate, f.tone.rate);
    EXPECT_EQ(info.BitsPerSample, f.bits);
    EXPECT_GT(info.BitRate, 0u);
    const std::int32_t length = api.GetSize(h);
    void* text = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &text));
    const auto* t = static_cast<const DmTextInfo*>(text);
    testing_support::ExpectTexts(*t, AllTexts());

    const Bytes wav = PlayToWav();
    EXPECT_EQ(api.LastError(h), errNone);
    ASSERT_GT(wav.size(), 46u);
    EXPECT_EQ(Le16At(wav, 22), f.tone.channels);
    EXPECT_EQ(Le32At(wav, 24), f.tone.rate);
    EXPECT_EQ(Le16At(wav, 34), f.bits);
    const Bytes pcm = WavData(wav);
    const std::size_t frameBytes = f.tone.channels * f.bits / 8;
    const Bytes expected =
        f.editList ? media_testing::Slice(reference, 0, static_cast<std::size_t>(f.tone.rate * f.tone.seconds) * frameBytes)
                   : reference;
    EXPECT_TRUE(pcm == expected) << pcm.size() << " bytes against " << expected.size();
    if (f.exactCount) {
        EXPECT_NEAR(length, static_cast<double>(pcm.size() / frameBytes) * 1000 / f.tone.rate, 1.0) << "what plays";
    } else {
        const auto probed = ProbedSeconds(path);
        ASSERT_TRUE(probed.has_value());
        EXPECT_NEAR(length, *probed * 1000, 1.0);
    }
    // Each channel of the tone has its own pitch: the channels stand in WAV order.
    for (std::uint32_t c = 0; c < f.tone.channels; ++c) {
        EXPECT_NEAR(ChannelPitch(pcm, f.tone.channels, f.bits, c, f.tone.rate), 330.0 * (c + 2), 330.0 * (c + 2) / 50)
            << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, DecodesAsFfmpeg,
    ::testing::Values(
        Format{"gapless.mp3", {44100, 2, 2.0}, {"-c:a", "libmp3lame", "-b:a", "128k"}, 16},
        Format{"headerless.mp3", {44100, 2, 2.0}, {"-c:a", "libmp3lame", "-write_xing", "0"}, 16},
        Format{"16bit.flac", {44100, 2, 2.0}, {"-c:a", "flac", "-sample_fmt", "s16"}, 16},
        Format{"24bit.flac", {96000, 2, 1.0}, {"-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24"}, 24},
        Format{"surround.flac", {48000, 6, 1.0}, {"-c:a", "flac", "-sample_fmt", "s16"}, 16},
        Format{"tone.opus", {48000, 2, 2.0}, {"-c:a", "libopus"}, 16},
        Format{"aac.m4a", {44100, 2, 2.0}, {"-c:a", "aac"}, 16, true},
        Format{"alac.m4a", {44100, 2, 1.0}, {"-c:a", "alac", "-sample_fmt", "s32p"}, 24},
        Format{"tone.wv", {44100, 1, 1.0}, {"-c:a", "wavpack", "-sample_fmt", "s16p"}, 16},
        // A video plays its audio.
        Format{"video.mkv", {44100, 2, 1.0},
               {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", "-c:a", "libvorbis"}, 16, false,
               false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// AC-3 that turns into E-AC-3 halfway: FFmpeg's parser renames the stream's
// codec as it reads, and the decoder must still start again for a second
// playback, with the same bytes.
TEST_F(FfmpegPlayback, AStreamWhoseCodecChangesHalfwayPlaysAgain) {
    const Bytes ac3 = ReadFile(Encoded("first.ac3", {48000, 1, 2.0}, {"-c:a", "ac3", "-b:a", "32k"}));
    const Bytes eac3 = ReadFile(Encoded("then.eac3", {48000, 1, 0.5}, {"-c:a", "eac3", "-b:a", "32k"}));
    Bytes joined = ac3;
    joined.insert(joined.end(), eac3.begin(), eac3.end());
    const std::string path = SharedFile("joined.ac3");
    WriteFile(path, joined);
    OpenFile(path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_TRUE(api.InitStream(h));
        }
        const Bytes pcm = WavData(PlayToWav());
        EXPECT_EQ(api.LastError(h), errNone);
        EXPECT_TRUE(pcm == Reference(path)) << pcm.size() << " bytes against ffmpeg's " << Reference(path).size();
    }
}

// More channels than a sound device takes (8): a file or the caller's
// callbacks get them all, in the file's order. (The sound device refuses
// such a format when the playback starts, with errOutput.)
TEST_F(FfmpegPlayback, TenChannelsGoToAFileInTheFilesOrder) {
    const Tone tone{22050, 10, 0.5};
    const std::string path = Encoded("ten.wav", tone, {"-c:a", "pcm_s16le"});
    OpenFile(path);
    const Bytes pcm = WavData(PlayToWav());
    EXPECT_EQ(api.LastError(h), errNone);
    EXPECT_TRUE(pcm == Reference(path));
    for (std::uint32_t c = 0; c < tone.channels; ++c) {
        EXPECT_NEAR(ChannelPitch(pcm, tone.channels, 16, c, tone.rate), 330.0 * (c + 2), 330.0 * (c + 2) / 50) << c;
    }
}

// --- callback input, limits, seeks ---------------------------------------------

// Short files for the tests below, made once per test program.
const std::string& Mp3() { return Encoded("three.mp3", {44100, 2, 3.0}, {"-c:a", "libmp3lame", "-b:a", "96k"}); }
const std::string& Flac() { return Encoded("three.flac", {44100, 2, 3.0}, {"-c:a", "flac", "-sample_fmt", "s16"}); }
const std::string& StreamableM4a() {
    return Encoded("streamable.m4a", {44100, 2, 2.0}, {"-c:a", "aac", "-movflags", "+faststart"});
}

Bytes BytesFromBlock(CallbackSink& sink, std::size_t first) {
    std::lock_guard lock(sink.mutex);
    Bytes all;
    for (std::size_t i = first; i < sink.blocks.size(); ++i) {
        all.insert(all.end(), sink.blocks[i].bytes.begin(), sink.blocks[i].bytes.end());
    }
    return all;
}

TEST_F(FfmpegPlayback, CallbackInputGivesTheFileBytesAndAStreamPlaysFrontToBack) {
    for (const std::string& path : {Mp3(), Flac(), StreamableM4a()}) {
        for (const bool canSeek : {true, false}) {
            SCOPED_TRACE(path + (canSeek ? " seekable" : " front to back"));
            MemoryStream memory;
            memory.bytes = ReadFile(path);
            memory.canSeek = canSeek;
            CallbackSink out;
            ToCallbacks(out);
            OpenStream(memory);
            EXPECT_EQ(api.CanSetPos(h) != 0, canSeek);
            ASSERT_TRUE(api.Play(h));
            ASSERT_TRUE(WaitForEnd());
            EXPECT_EQ(api.LastError(h), errNone);
            // As ffmpeg reads the same bytes: read from a pipe, an MP3 keeps
            // its end padding there too. An M4A ends where its edit list
            // says, also read front to back.
            Bytes expected = canSeek ? Reference(path) : StreamReference(path);
            if (path == StreamableM4a()) expected = media_testing::Slice(expected, 0, 88200 * 4);
            EXPECT_TRUE(out.AllBytes() == expected);
            {
                std::lock_guard lock(out.mutex);
                for (const auto& b : out.blocks) {
                    EXPECT_LE(b.bytes.size(), 16384u);
                    EXPECT_EQ(b.bits, 16);
                    EXPECT_EQ(b.channels, 2);
                    EXPECT_EQ(b.rate, 44100);
                }
            }
            // Once more: a seekable stream starts again; one read front to
            // back cannot, and says so.
            EXPECT_EQ(api.InitStream(h) != 0, canSeek);
            EXPECT_EQ(api.LastError(h), canSeek ? errNone : errInput);
            EXPECT_TRUE(api.Close(h));
            EXPECT_EQ(memory.closes.load(), 1);
        }
    }
}

struct Source {
    const char* name;
    const std::string& (*file)();
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// A stream read front to back and stopped halfway cannot start again: not
// the second time, nor the third, which would find the rest of an MP3 and
// play it as if it were the whole.
TEST_F(FfmpegPlayback, AStreamReadFrontToBackDoesNotStartAgainFromTheMiddle) {
    // Far larger than what FFmpeg reads ahead.
    const std::string& mp3 = Encoded("long.mp3", {44100, 2, 8.0}, {"-c:a", "libmp3lame", "-b:a", "320k"});
    MemoryStream memory;
    memory.bytes = ReadFile(mp3);
    memory.canSeek = false;
    CallbackSink out;
    ToCallbacks(out);
    OpenStream(memory);
    ASSERT_TRUE(api.SetLimits(h, 0, 1000));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(out.AllBytes() == Between(Reference(mp3), 4, 44100, 0, 1000));
    EXPECT_LT(memory.at, static_cast<std::int64_t>(memory.bytes.size() / 2));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(api.InitStream(h));
        EXPECT_EQ(api.LastError(h), errInput);
    }
    EXPECT_TRUE(api.Close(h));
}

class ExactMilliseconds : public FfmpegPlayback, public ::testing::WithParamInterface<Source> {};

// Start and end limits in exact milliseconds: the first frame delivered is
// the frame of the start, the last the one before the frame of the end.
TEST_P(ExactMilliseconds, LimitsCutAtTheirFrames) {
    const std::string& path = GetParam().file();
    const Bytes& reference = Reference(path);
    struct Case {
        std::uint32_t start, end;
    };
    for (const Case c : {Case{250, 1250}, Case{0, 1}, Case{2001, 0}, Case{1234, 1234}, Case{60000, 0}}) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        CallbackSink sink;
        ToCallbacks(sink);
        OpenFile(path);
        ASSERT_TRUE(api.SetLimits(h, c.start, c.end));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(sink.AllBytes() == Between(reference, 4, 44100, c.start, c.end)) << sink.AllBytes().size();
        EXPECT_TRUE(api.Close(h));
    }
}

// A move while paused lands on the sample of its millisecond, forward and
// back; a move past the end is refused and leaves the position.
TEST_P(ExactMilliseconds, SeekLandsOnTheSample) {
    const std::string& path = GetParam().file();
    const Bytes& reference = Reference(path);
    for (const std::uint32_t ms : {2345u, 17u, 1000u, 2990u}) {
        SCOPED_TRACE(ms);
        CallbackSink sink;
        sink.holdAfterFirstBlock = true;
        ToCallbacks(sink);
        OpenFile(path);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(sink.WaitForBlocks(1));
        ASSERT_TRUE(api.Pause(h));
        sink.Release();
        EXPECT_TRUE(api.SetPos(h, static_cast<std::int32_t>(ms)));
        EXPECT_EQ(api.GetPos(h), static_cast<std::int32_t>(ms));
        EXPECT_FALSE(api.SetPos(h, 3500)) << "past the end";
        EXPECT_EQ(api.GetPos(h), static_cast<std::int32_t>(ms));
        const std::size_t before = sink.BlockCount();
        ASSERT_TRUE(api.Resume(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(BytesFromBlock(sink, before) == Between(reference, 4, 44100, ms));
        EXPECT_TRUE(api.Close(h));
    }
}

INSTANTIATE_TEST_SUITE_P(FlacAndMp3, ExactMilliseconds, ::testing::Values(Source{"Flac", &Flac}, Source{"Mp3", &Mp3}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- damaged input ------------------------------------------------------------------

// A cut file plays what it holds, as ffmpeg decodes it, and ends with an
// input error: its header counts more. Bytes flipped in the middle cost about
// the frames they hit: before and after them the PCM is the undamaged file's,
// and the playback ends normally. (ffmpeg's own output of such a FLAC loses
// two sound frames more: its raw writer drops what the damaged frame's time
// stamps put out of order.)
TEST_F(FfmpegPlayback, DamagedFilesEndCleanlyAndPlayAroundTheDamage) {
    for (const std::string& path : {Mp3(), Flac()}) {
        const Bytes whole = ReadFile(path);
        const Bytes& undamaged = Reference(path);
        Bytes flipped = whole;
        for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 2000; ++i) flipped[i] ^= 0x5A;
        const std::string name = path.substr(path.rfind('/') + 1);
        for (const auto& [kind, bytes] : {std::pair{"cut", media_testing::Slice(whole, 0, whole.size() / 2)},
                                           std::pair{"flipped", flipped}}) {
            const std::string damaged = SharedFile(std::string(kind) + "-" + name);
            SCOPED_TRACE(damaged);
            WriteFile(damaged, bytes);
            OpenFile(damaged);
            const Bytes pcm = WavData(PlayToWav());
            EXPECT_EQ(api.LastError(h), std::string(kind) == "cut" ? errInput : errNone);
            if (std::string(kind) == "cut") {
                EXPECT_TRUE(pcm == Reference(damaged)) << pcm.size() << " bytes against ffmpeg's "
                                                       << Reference(damaged).size();
                EXPECT_GT(pcm.size(), undamaged.size() / 3);
            } else {
                constexpr std::size_t kHalfSecond = 44100 * 4 / 2;
                const auto differ = std::mismatch(pcm.begin(), pcm.end(), undamaged.begin(), undamaged.end());
                EXPECT_GT(differ.first - pcm.begin(), static_cast<std::ptrdiff_t>(undamaged.size() / 3));
                const Bytes late = media_testing::Slice(pcm, pcm.size() * 3 / 16 * 4, 8192);
                EXPECT_NE(std::search(undamaged.begin(), undamaged.end(), late.begin(), late.end()), undamaged.end())
                    << "after the damage the PCM is the undamaged file's again";
                EXPECT_LT(undamaged.size() - pcm.size(), kHalfSecond) << "lost";
            }
            EXPECT_TRUE(api.Close(h));
        }
    }
}

// The caller's stream refuses a read halfway: the playback ends, and the
// error waits for the host, so that a cut result does not pass for a whole one.
struct FailingStream : MemoryStream {
    std::int64_t failAt = 0;
    static DmBool DM_CALL Read(void* ctx, int32_t streamData, void* buffer, int32_t toRead, int32_t* read) {
        auto& s = *static_cast<FailingStream*>(ctx);
        if (s.at >= s.failAt) return 0;
        return MemoryStream::Read(ctx, streamData, buffer, std::min<std::int64_t>(toRead, s.failAt - s.at), read);
    }
};

TEST_F(FfmpegPlayback, AStreamThatFailsEndsThePlaybackWithAnInputError) {
    FailingStream memory;
    memory.bytes = ReadFile(Flac());
    memory.canSeek = false;  // read front to back, so that the failure comes halfway
    memory.failAt = static_cast<std::int64_t>(memory.bytes.size() / 2);
    CallbackSink out;
    ToCallbacks(out);
    ASSERT_TRUE(api.SetInputMode(h, imCallback));
    ASSERT_TRUE(api.SetInCB(h, &MemoryStream::Open, &MemoryStream::Close, &MemoryStream::GetSize,
                            &MemoryStream::Seek, &FailingStream::Read, &memory));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.LastError(h), errInput);
    const Bytes got = out.AllBytes();
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), Reference(Flac()).size());
    EXPECT_TRUE(got == media_testing::Slice(Reference(Flac()), 0, got.size())) << "what came is right";
    EXPECT_TRUE(api.Close(h));  // while the stream the module reads still exists
}

}  // namespace

namespace {

// --- lengths, cut files, chained Ogg files -------------------------------------------

struct Made {
    const char* name;
    Tone tone;
    std::vector<std::string> ffmpegOptions;  // empty: made by tool
    std::vector<std::string> tool;
};

void PrintTo(const Made& m, std::ostream* os) { *os << m.name; }

const std::string& MakeFile(const Made& m) {
    return m.tool.empty() ? Encoded(m.name, m.tone, m.ffmpegOptions) : EncodedBy(m.name, m.tone, m.tool);
}

std::string SafeName(std::string name) {
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

const std::vector<std::string> kOpusenc{"opusenc", "--quiet", "IN", "OUT"};
const std::vector<std::string> kFlac{"flac", "--silent", "--force", "IN", "-o", "OUT"};
const std::vector<std::string> kOggFlac{"flac", "--silent", "--force", "--ogg", "IN", "-o", "OUT"};

const Made kMadeFiles[] = {
    {"lame.mp3", {44100, 2, 4.3}, {"-c:a", "libmp3lame", "-b:a", "128k"}, {}},
    {"lavc.opus", {48000, 2, 4.3}, {"-c:a", "libopus"}, {}},
    {"opusenc.opus", {44100, 2, 4.3}, {}, kOpusenc},
    {"faststart-aac.m4a", {44100, 2, 4.3}, {"-c:a", "aac", "-movflags", "+faststart"}, {}},
    {"faststart-alac.m4a", {44100, 1, 2.5}, {"-c:a", "alac", "-movflags", "+faststart"}, {}},
    {"tool.flac", {44100, 2, 4.3}, {}, kFlac},
    {"ogg-flac.oga", {22050, 2, 3.1}, {}, kOggFlac},
    {"vorbis.oga", {44100, 2, 4.3}, {"-c:a", "libvorbis", "-f", "ogg"}, {}},
};

class MadeFiles : public FfmpegPlayback, public ::testing::WithParamInterface<Made> {
protected:
    // The whole file's PCM and what DmGetSize said before the playback.
    std::pair<Bytes, std::int32_t> Play(const std::string& path, std::uint32_t* frameBytes, std::uint32_t* rate) {
        OpenFile(path);
        DmFormatInfo16 info{};
        std::uint32_t size = sizeof info;
        EXPECT_TRUE(api.GetInfo1(h, &info, &size));
        *frameBytes = info.Channels * info.BitsPerSample / 8;
        *rate = info.SampleRate;
        const std::int32_t length = api.GetSize(h);
        return {WavData(PlayToWav()), length};
    }
};

// DmGetSize is the length that plays, to the millisecond: the gapless count of
// a LAME header, the pre-skip of Opus, an MP4 edit list, STREAMINFO.
TEST_P(MadeFiles, LengthIsWhatPlaysAndTheWholeFileEndsNormally) {
    const std::string& path = MakeFile(GetParam());
    std::uint32_t frameBytes = 0, rate = 0;
    const auto [pcm, length] = Play(path, &frameBytes, &rate);
    EXPECT_EQ(api.LastError(h), errNone);
    ASSERT_GT(frameBytes * rate, 0u);
    EXPECT_NEAR(length, static_cast<double>(pcm.size() / frameBytes) * 1000 / rate, 1.0) << pcm.size();
}

// Cut in half, a file whose container states its length (STREAMINFO, a Xing
// header, the end-of-stream mark of Ogg, an MP4 index)
// plays what it holds, as ffmpeg decodes it, and ends with an input error.
TEST_P(MadeFiles, ACutFileEndsWithAnInputErrorAfterWhatItHolds) {
    const std::string& path = MakeFile(GetParam());
    const Bytes whole = ReadFile(path);
    const std::string cut = SharedFile(std::string("half-") + GetParam().name);
    WriteFile(cut, media_testing::Slice(whole, 0, whole.size() / 2));
    std::uint32_t frameBytes = 0, rate = 0;
    const auto [pcm, length] = Play(cut, &frameBytes, &rate);
    EXPECT_EQ(api.LastError(h), errInput);
    EXPECT_GT(pcm.size(), 0u);
    const Bytes& reference = Reference(cut, frameBytes / GetParam().tone.channels == 2 ? "s16le" : "s24le");
    EXPECT_TRUE(pcm == media_testing::Slice(reference, 0, pcm.size())) << pcm.size() << " against " << reference.size();
    EXPECT_GE(pcm.size() + 4096 * frameBytes, reference.size()) << "all that ffmpeg decodes";
}

INSTANTIATE_TEST_SUITE_P(Encoders, MadeFiles, ::testing::ValuesIn(kMadeFiles),
                         [](const auto& info) { return SafeName(info.param.name); });

// Links of Opus made by opusenc, one after another in one file.
std::string Chain(const std::string& name, const std::vector<std::string>& links) {
    Bytes joined;
    for (const auto& link : links) {
        const Bytes bytes = ReadFile(link);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    const std::string path = SharedFile(name);
    WriteFile(path, joined);
    return path;
}

// A chain whose links keep the format plays through as each link alone,
// with the length of all; a link of another channel count is decoded with
// its own headers (not as noise, as ffmpeg does) and mixed down to the first
// link's layout; the playback ends normally.
TEST_F(FfmpegPlayback, ChainedOpusPlaysEveryLinkInTheFirstLinksLayout) {
    const std::string& first = EncodedBy("link-a.opus", {48000, 2, 1.5}, kOpusenc);
    const std::string& same = EncodedBy("link-b.opus", {48000, 2, 2.0}, kOpusenc);
    const std::string& surround = EncodedBy("link-6.opus", {48000, 6, 2.0}, kOpusenc);
    const Bytes& firstPcm = Reference(first);
    constexpr std::uint32_t kFrameBytes = 4;

    struct Case {
        const char* name;
        std::string second;
        std::vector<std::string> downmix;  // ffmpeg's options for the second link alone
    };
    for (const Case& c : {Case{"same.opus", same, {}}, Case{"surround.opus", surround, {"-ac", "2"}}}) {
        SCOPED_TRACE(c.name);
        const std::string chain = Chain(std::string("chain-") + c.name, {first, c.second, first});
        const std::string secondRaw = SharedFile(std::string("second-") + c.name + ".s16le");
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", c.second};
        argv.insert(argv.end(), c.downmix.begin(), c.downmix.end());
        argv.insert(argv.end(), {"-f", "s16le", secondRaw});
        ASSERT_EQ(vorbis_testing::RunTool(argv), 0);
        const Bytes secondPcm = ReadFile(secondRaw);

        OpenFile(chain);
        EXPECT_EQ(api.GetSize(h), 5000);
        const Bytes pcm = WavData(PlayToWav());
        EXPECT_EQ(api.LastError(h), errNone);
        ASSERT_EQ(pcm.size(), 2 * firstPcm.size() + secondPcm.size());
        EXPECT_TRUE(media_testing::Slice(pcm, 0, firstPcm.size()) == firstPcm);
        const auto differ = media_testing::MaxSampleDifference(
            media_testing::Slice(pcm, firstPcm.size(), secondPcm.size()), secondPcm, 0);
        ASSERT_TRUE(differ.has_value());
        EXPECT_LE(*differ, 1) << "the second link";
        EXPECT_TRUE(media_testing::Slice(pcm, firstPcm.size() + secondPcm.size()) == firstPcm) << "the third link";
        EXPECT_EQ(pcm.size() / kFrameBytes, 240000u);
        EXPECT_TRUE(api.Close(h));
    }
}

// At the end of a playback, while the mode still reads playing (the output
// closes), the position is where the playback ended, not the start.
struct EndWatch {
    const ModuleApi* api = nullptr;
    DmHandle h = nullptr;
    std::int32_t modeAtEnd = -1, positionAtEnd = -1;
    // The first block waits until the host stored the playing mode.
    std::mutex mutex;
    std::condition_variable cv;
    bool playing = false;
    void Playing() {
        {
            std::lock_guard lock(mutex);
            playing = true;
        }
        cv.notify_all();
    }
    static DmBool DM_CALL Data(void*, int32_t, int32_t, int32_t, int32_t, void* ctx) {
        auto& w = *static_cast<EndWatch*>(ctx);
        std::unique_lock lock(w.mutex);
        w.cv.wait(lock, [&w] { return w.playing; });
        return 1;
    }
    static DmBool DM_CALL Action(DmBoolArg init, void* ctx) {
        auto& w = *static_cast<EndWatch*>(ctx);
        if (!init) {
            w.positionAtEnd = w.api->GetPos(w.h);
            w.modeAtEnd = w.api->GetPlayerMode(w.h);
        }
        return 1;
    }
};

TEST_F(FfmpegPlayback, ThePositionStaysAtTheEndUntilTheModeReadsEnded) {
    EndWatch watch;
    watch.api = &api;
    watch.h = h;
    ASSERT_TRUE(api.SetOutputMode(h, omCallback));
    ASSERT_TRUE(api.SetOutCB(h, &EndWatch::Data, &EndWatch::Action, &watch));
    OpenFile(Flac());
    const bool started = api.Play(h);
    watch.Playing();
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(watch.modeAtEnd, pmPlaying);
    EXPECT_EQ(watch.positionAtEnd, 3000);
}

}  // namespace

namespace {

// An Ogg stream read front to back has no length until its end: DmGetSize
// says -1 without an error code, so a host that asks while it plays (as the
// converters do) does not take the playback for a failed one.
TEST_F(FfmpegPlayback, AStreamOfUnknownLengthSaysSoWithoutAnError) {
    MemoryStream memory;
    memory.bytes = ReadFile(MakeFile(kMadeFiles[2]));  // opusenc
    memory.canSeek = false;
    CallbackSink out;
    ToCallbacks(out);
    OpenStream(memory);
    EXPECT_EQ(api.GetSize(h), -1);
    EXPECT_EQ(api.LastError(h), errNone);
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.LastError(h), errNone);
    EXPECT_TRUE(api.Close(h));
}

}  // namespace

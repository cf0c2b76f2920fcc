// The FFmpeg module playing end to end through the exports, as a host drives
// it, against ffmpeg and ffprobe on files made by ffmpeg's encoders: the
// same PCM, length and tags; callback input that can and cannot seek; limits
// and seeks in exact milliseconds; damaged files and failing streams.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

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
    const auto probed = ProbedSeconds(path);
    ASSERT_TRUE(probed.has_value());
    EXPECT_NEAR(api.GetSize(h), *probed * 1000, 1.0);
    void* text = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &text));
    const auto* t = static_cast<const DmTextInfo*>(text);
    EXPECT_STREQ(t->Title, "A title é");
    EXPECT_STREQ(t->Author, "An artist");
    EXPECT_STREQ(t->Album, "An album");
    EXPECT_STREQ(t->Copyright, "2026 Someone");
    EXPECT_STREQ(t->Description, "A comment");
    EXPECT_STREQ(t->Genre, "Ambient");
    EXPECT_STREQ(t->Year, "2001");

    const Bytes wav = PlayToWav();
    EXPECT_EQ(api.LastError(h), errNone);
    ASSERT_GT(wav.size(), 46u);
    EXPECT_EQ(Le16At(wav, 22), f.tone.channels);
    EXPECT_EQ(Le32At(wav, 24), f.tone.rate);
    EXPECT_EQ(Le16At(wav, 34), f.bits);
    const Bytes pcm = WavData(wav);
    EXPECT_TRUE(pcm == reference) << pcm.size() << " bytes against ffmpeg's " << reference.size();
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
        Format{"aac.m4a", {44100, 2, 2.0}, {"-c:a", "aac"}, 16},
        Format{"alac.m4a", {44100, 2, 1.0}, {"-c:a", "alac", "-sample_fmt", "s32p"}, 24},
        Format{"tone.wv", {44100, 1, 1.0}, {"-c:a", "wavpack", "-sample_fmt", "s16p"}, 16},
        // A video plays its audio.
        Format{"video.mkv", {44100, 2, 1.0},
               {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", "-c:a", "libvorbis"}, 16}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace

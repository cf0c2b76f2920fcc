// The FFmpeg layer against ffmpeg itself: the same PCM for files made by
// ffmpeg's encoders, exact-sample seeks, caller byte streams that can and
// cannot seek, refusals and damaged data.
#include <gtest/gtest.h>

#include "media_decoder.h"
#include "media_error.h"
#include "media_fixture.h"
#include "sample_time.h"

using namespace media_testing;
using ffmedia::MediaDecoder;
using ffmedia::MediaError;
using ffmedia::OpenOptions;
using ffmedia::SampleDepth;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

Bytes DecodeAll(MediaDecoder& decoder) {
    Bytes all;
    for (;;) {
        const auto block = decoder.NextBlock(16384);
        if (block.empty()) return all;
        EXPECT_LE(block.size(), 16384u);
        EXPECT_EQ(block.size() % decoder.info().pcm.FrameBytes(), 0u);
        all.insert(all.end(), block.begin(), block.end());
    }
}

Bytes ReadBytes(MediaDecoder& decoder, std::size_t n) {
    Bytes out(n);
    out.resize(decoder.Read(out.data(), n));
    return out;
}

OpenOptions AtDepth(SampleDepth depth) {
    OpenOptions options;
    options.depth = depth;
    return options;
}

struct Source {
    const char* name;
    Tone tone;
    std::vector<std::string> options;
    SampleDepth depth;
    const char* rawFormat;  // what ffmpeg is asked for
    std::uint32_t bits;
    const char* codec;
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

class DecodesAsFfmpeg : public ::testing::TestWithParam<Source> {};

TEST_P(DecodesAsFfmpeg, SamePcmFormatAndLength) {
    const Source& s = GetParam();
    TempDir dir;
    const std::string path = EncodeTone(dir, s.name, s.tone, s.options);
    const Bytes reference = FfmpegPcm(path, s.rawFormat);
    ASSERT_FALSE(reference.empty());

    auto decoder = MediaDecoder::OpenFile(path, AtDepth(s.depth));
    const auto& info = decoder->info();
    EXPECT_EQ(info.pcm.rate, s.tone.rate);
    EXPECT_EQ(info.pcm.channels, s.tone.channels);
    EXPECT_EQ(info.pcm.bits, s.bits);
    EXPECT_EQ(info.codec, s.codec);
    EXPECT_TRUE(info.seekable);
    const Bytes pcm = DecodeAll(*decoder);
    EXPECT_TRUE(pcm == reference) << pcm.size() << " bytes against ffmpeg's " << reference.size();
    EXPECT_EQ(decoder->frame(), pcm.size() / info.pcm.FrameBytes());

    // The container's length and what decodes agree within a codec frame (WMA: 2048).
    ASSERT_TRUE(info.durationMs.has_value());
    const std::uint32_t decodedMs = platform::MsAtFrame(decoder->frame(), info.pcm.rate);
    EXPECT_NEAR(static_cast<double>(*info.durationMs), decodedMs, 2048.0 * 1000 / info.pcm.rate + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, DecodesAsFfmpeg,
    ::testing::Values(
        Source{"wma2.wma", {44100, 2, 3.0}, {"-c:a", "wmav2"}, SampleDepth::LosslessSource, "s16le", 16, "wmav2"},
        Source{"wma1.wma", {22050, 1, 2.0}, {"-c:a", "wmav1"}, SampleDepth::Pcm16, "s16le", 16, "wmav1"},
        Source{"deep.flac", {44100, 2, 2.0}, {"-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24"},
               SampleDepth::LosslessSource, "s24le", 24, "flac"},
        Source{"deep16.flac", {44100, 2, 2.0}, {"-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24"},
               SampleDepth::Pcm16, "s16le", 16, "flac"},
        // Six channels come out in WAV order, as ffmpeg writes them.
        Source{"surround.flac", {48000, 6, 1.0}, {"-c:a", "flac"}, SampleDepth::Pcm16, "s16le", 16, "flac"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

class MediaSeek : public ::testing::Test {
protected:
    TempDir dir;
};

// FLAC's timestamps count samples: every move lands on its sample, with the
// very bytes ffmpeg decodes there, and a move that cannot be made changes nothing.
TEST_F(MediaSeek, LandsOnTheSampleWithFfmpegsBytes) {
    const std::string path = EncodeTone(dir, "tone.flac", {44100, 2, 3.0}, {"-c:a", "flac"});
    const Bytes reference = FfmpegPcm(path);
    auto decoder = MediaDecoder::OpenFile(path, {});
    const std::size_t frameBytes = decoder->info().pcm.FrameBytes();
    const std::uint64_t total = reference.size() / frameBytes;

    for (const std::uint64_t target : {std::uint64_t{54420}, std::uint64_t{1}, total - 1, std::uint64_t{100000},
                                       std::uint64_t{0}, std::uint64_t{4096}}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(decoder->SeekFrame(target));
        EXPECT_EQ(decoder->frame(), target);
        EXPECT_EQ(ReadBytes(*decoder, 8192), Slice(reference, target * frameBytes, 8192));
    }
    const std::uint64_t before = decoder->frame();
    EXPECT_FALSE(decoder->SeekFrame(total));
    EXPECT_FALSE(decoder->SeekFrame(total * 2));
    EXPECT_EQ(decoder->frame(), before);
    EXPECT_EQ(ReadBytes(*decoder, 4096), Slice(reference, before * frameBytes, 4096));
}

// ASF stamps packets in whole milliseconds, coarser than a sample: the move
// still lands on the sample. Away from the start WMA's noise filling may
// differ a little from a decode from the start; one sample off would differ
// by far more.
TEST_F(MediaSeek, LandsOnTheSampleInWmaDespiteMillisecondStamps) {
    const std::string path = EncodeTone(dir, "tone.wma", {44100, 2, 4.0}, {"-c:a", "wmav2", "-b:a", "64k"});
    const Bytes reference = FfmpegPcm(path);
    auto decoder = MediaDecoder::OpenFile(path, {});
    ASSERT_EQ(decoder->info().pcm.FrameBytes(), 4u);

    for (const std::uint32_t ms : {1234u, 3001u, 10u, 2000u, 0u}) {
        SCOPED_TRACE(ms);
        const std::uint64_t target = platform::FrameAtMs(ms, 44100);
        ASSERT_TRUE(decoder->SeekFrame(target));
        EXPECT_EQ(decoder->frame(), target);
        const Bytes got = ReadBytes(*decoder, 16384);
        EXPECT_LE(MaxSampleDifference(got, reference, target * 4).value_or(99999), 64);
        EXPECT_GT(MaxSampleDifference(got, reference, target * 4 + 4).value_or(0), 256);
        if (ms == 0) {
            EXPECT_EQ(got, Slice(reference, 0, 16384)) << "from the start the bytes are the same";
        }
    }
}

TEST(MediaSource, CallerBytesDecodeAsTheFileAndAStreamThatCannotSeekPlaysFrontToBack) {
    TempDir dir;
    const std::string path = EncodeTone(dir, "tone.wma", {22050, 2, 2.0}, {"-c:a", "wmav2"});
    const Bytes reference = FfmpegPcm(path);

    auto seekable = MediaDecoder::Open(std::make_unique<MemorySource>(ReadFile(path), true), {});
    EXPECT_TRUE(seekable->info().seekable);
    EXPECT_EQ(DecodeAll(*seekable), reference);

    auto pipe = MediaDecoder::Open(std::make_unique<MemorySource>(ReadFile(path), false), {});
    EXPECT_FALSE(pipe->info().seekable);
    EXPECT_EQ(ReadBytes(*pipe, 4000), Slice(reference, 0, 4000));
    EXPECT_TRUE(pipe->SeekFrame(5000)) << "forward, by decoding";
    EXPECT_EQ(ReadBytes(*pipe, 4000), Slice(reference, 20000, 4000));
    EXPECT_FALSE(pipe->SeekFrame(10)) << "never back";
    EXPECT_EQ(ReadBytes(*pipe, reference.size()), Slice(reference, 24000));
}

TEST(MediaRefusal, WhatIsNoAudioOrCannotBeReadIsRefused) {
    TempDir dir;
    const std::string wma = EncodeTone(dir, "tone.wma", {22050, 1, 1.0}, {"-c:a", "wmav1"});
    const std::string flac = EncodeTone(dir, "tone.flac", {22050, 1, 1.0}, {"-c:a", "flac"});
    const Bytes text(2000, 'x');
    OpenOptions asfOnly;
    asfOnly.formats = "asf";

    struct Case {
        const char* what;
        Bytes bytes;
        OpenOptions options;
        MediaError::Kind kind;
        std::size_t failAt = SIZE_MAX;
    };
    const Case cases[] = {
        {"text", text, {}, MediaError::Kind::NotAudio},
        {"empty", {}, {}, MediaError::Kind::NotAudio},
        {"ASF header cut short", Slice(ReadFile(wma), 0, 300), {}, MediaError::Kind::NotAudio},
        {"FLAC where only ASF is wanted", ReadFile(flac), asfOnly, MediaError::Kind::NotAudio},
        {"source failing at once", ReadFile(wma), {}, MediaError::Kind::Io, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<MemorySource>(c.bytes, true);
        source->failAt = c.failAt;
        try {
            MediaDecoder::Open(std::move(source), c.options);
            ADD_FAILURE() << "opened";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
    EXPECT_THROW(MediaDecoder::OpenFile(dir.File("missing.wma"), {}), MediaError);
    EXPECT_THROW(MediaDecoder::OpenFile(dir.path().string(), {}), MediaError) << "a folder";
}

// Damaged data ends or is skipped as ffmpeg does; only a source that fails
// to read throws.
TEST(MediaDamage, CutAndCorruptDataPlayWhatIsThereAndAFailingSourceThrows) {
    TempDir dir;
    const std::string path = EncodeTone(dir, "tone.wma", {44100, 2, 3.0}, {"-c:a", "wmav2"});
    const Bytes file = ReadFile(path);
    const Bytes reference = FfmpegPcm(path);

    auto cut = MediaDecoder::Open(std::make_unique<MemorySource>(Slice(file, 0, file.size() / 2), true), {});
    const Bytes half = DecodeAll(*cut);
    EXPECT_GT(half.size(), reference.size() / 4);
    EXPECT_LT(half.size(), reference.size());
    // All but the frames around the cut are the same.
    EXPECT_EQ(Slice(half, 0, half.size() - 16384), Slice(reference, 0, half.size() - 16384));

    Bytes flipped = file;
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 2000; ++i) flipped[i] ^= 0x5A;
    auto damaged = MediaDecoder::Open(std::make_unique<MemorySource>(flipped, true), {});
    const Bytes played = DecodeAll(*damaged);
    EXPECT_GT(played.size(), reference.size() / 2);
    EXPECT_EQ(Slice(played, 0, 100000), Slice(reference, 0, 100000));

    auto source = std::make_unique<MemorySource>(file, true);
    source->failAt = file.size() / 2;
    auto failing = MediaDecoder::Open(std::move(source), {});
    try {
        DecodeAll(*failing);
        ADD_FAILURE() << "a read failure passed as the end";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.kind(), MediaError::Kind::Io);
    }
}

}  // namespace

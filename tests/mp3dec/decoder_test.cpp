// The pieces of the MPEG audio module that judge bytes on their own: the
// probe that tells MPEG audio from anything else, and ID3 genre numbers.
#include <gtest/gtest.h>

#include <string>

#include "id3_genres.h"
#include "mp3_fixture.h"
#include "mpeg_probe.h"

using namespace testing_support;
using namespace mp3_testing;
using vorbis_testing::ToneWav;

namespace {

std::optional<mp3dec::MpegStart> Probe(const Bytes& bytes) {
    return mp3dec::ProbeMpegStart([&](std::int64_t offset, std::size_t n) {
        return Slice(bytes, static_cast<std::size_t>(offset), static_cast<std::size_t>(offset) + n);
    });
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first frame's header as ffmpeg's encoders write it, after ID3v2 tags
// and padding; the Xing or Info header seen where LAME writes one.
TEST(MpegProbe, FindsTheFirstFrameOfRealStreams) {
    TempDir dir;
    const Bytes wav = ToneWav(1, 16000, 8000);
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> codec;
        int version, layer;
        bool statesLength;
    };
    const Case cases[] = {
        {"MPEG-2 layer III, LAME header", "a.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "0"}, 20, 3, true},
        {"no Xing header", "b.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_xing", "0"}, 20, 3, false},
        {"MPEG-2 layer II", "c.mp2", {"-c:a", "mp2"}, 20, 2, false},
        {"MPEG-2.5 layer III", "d.mp3", {"-c:a", "libmp3lame", "-ar", "8000", "-id3v2_version", "0"}, 25, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = ReadFile(EncodeMpeg(dir, c.file, wav, c.codec));
        const auto start = Probe(stream);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->audioOffset, 0);
        EXPECT_EQ(start->first.version, c.version);
        EXPECT_EQ(start->first.layer, c.layer);
        EXPECT_EQ(start->statesLength(), c.statesLength);

        // Behind two ID3v2 tags (one with a footer) and zero padding.
        Bytes tags{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5};
        tags = Join(tags, Bytes{'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 0});
        tags = Join(tags, Bytes(128 + 10, 0x20));
        tags = Join(tags, Bytes(40, 0));
        const auto behind = Probe(Join(tags, stream));
        ASSERT_TRUE(behind);
        EXPECT_EQ(behind->audioOffset, static_cast<std::int64_t>(tags.size()));
    }
}

// Frame headers by the tables: lengths of each version and layer, and the
// bit patterns that are no header.
TEST(MpegProbe, ReadsFrameHeaders) {
    struct Case {
        std::uint8_t b1, b2, b3;
        std::size_t bytes;  // 0: no header
    };
    const Case cases[] = {
        {0xFB, 0x90, 0x44, 417},  // MPEG-1 layer III 128 kbit/s 44.1 kHz
        {0xFB, 0x92, 0x44, 418},  // the same, padded
        {0xFD, 0xA4, 0x00, 576},  // MPEG-1 layer II 192 kbit/s 48 kHz
        {0xFF, 0x10, 0x00, 32},   // MPEG-1 layer I 32 kbit/s 44.1 kHz: (12*32000/44100)*4
        {0xF3, 0x80, 0xC0, 208},  // MPEG-2 layer III 64 kbit/s 22.05 kHz
        {0xE3, 0x28, 0xC0, 144},  // MPEG-2.5 layer III 16 kbit/s 8 kHz
        {0xFB, 0x00, 0x44, 0},    // free format: length unknown
        {0xEB, 0x90, 0x44, 0},    // reserved version
        {0xF9, 0x90, 0x44, 0},    // reserved layer
        {0xFB, 0xF0, 0x44, 0},    // bad bit rate
        {0xFB, 0x9C, 0x44, 0},    // reserved rate
        {0xFB, 0x90, 0x46, 0},    // reserved emphasis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2) << " " << int(c.b3));
        const std::uint8_t bytes[] = {0xFF, c.b1, c.b2, c.b3};
        const auto header = mp3dec::ParseFrameHeader(bytes, sizeof bytes);
        const bool valid = c.bytes != 0 || c.b2 == 0x00;
        ASSERT_EQ(header.has_value(), valid);
        if (valid) {
            EXPECT_EQ(header->FrameBytes(), c.bytes);
        }
    }
}

TEST(MpegProbe, RefusesWhatIsNotMpegAudio) {
    const Bytes frame = [] {
        Bytes f{0xFF, 0xFB, 0x90, 0x44};
        f.resize(417, 0x11);
        return f;
    }();
    Bytes lonely = frame;  // a frame whose follower is no header
    lonely.resize(417 + 4000, 0x11);
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"two frames", Join(frame, frame), true},
        {"one frame alone", frame, true},
        {"a frame followed by something else", lonely, false},
        {"a WAV file", ToneWav(2, 44100, 10000), false},
        {"noise", PatternBytes(10000), false},
        {"zeros", Bytes(10000, 0), false},
        {"an ID3v2 tag alone", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 2, 0, 0}, false},
        {"an ID3v2 tag before noise", Join(Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, PatternBytes(5000)), false},
        {"a frame after junk", Join(Bytes{1, 2, 3}, Join(frame, frame)), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Probe(c.bytes).has_value(), c.accepted) << c.name;
    }
}

TEST(Id3Genres, NumbersBecomeNames) {
    struct Case {
        const char* text;
        const char* name;
    };
    for (const Case c : {Case{"17", "Rock"}, Case{"(17)", "Rock"}, Case{"(9)Metal Core", "Metal Core"},
                         Case{"(147)", "Synthpop"}, Case{"Shoegaze", "Shoegaze"}, Case{"(200)", "(200)"},
                         Case{"1984", "1984"}, Case{"((Brackets))", "((Brackets))"}, Case{"", ""}}) {
        EXPECT_EQ(mp3dec::ResolveId3Genre(c.text), c.name) << c.text;
    }
    EXPECT_EQ(mp3dec::Id3GenreName(0), "Blues");
    EXPECT_FALSE(mp3dec::Id3GenreName(255));
}

}  // namespace

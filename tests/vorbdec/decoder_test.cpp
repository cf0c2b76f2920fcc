// The Ogg Vorbis module's decoding path, white-box: its PCM against the
// reference decoder's, the format record and durations, seeks and limits in
// exact milliseconds, and damaged or chained streams. Every file is encoded
// by oggenc in the test.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <memory>
#include <string>
#include <vector>

#include "opened_module.h"
#include "ogg_fixture.h"
#include "sample_time.h"
#include "vorbis_module.h"

using namespace testing_support;
using namespace vorbis_testing;
using platform::FrameAtMs;
using vorbdec::VorbisModule;

namespace {

struct Encoded {
    std::string path;
    Bytes reference;  // what oggdec writes
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint32_t frames;
    std::size_t FrameBytes() const { return channels * 2u; }
};

using Opened = OpenedModule<VorbisModule>;

struct Decoded {
    Bytes pcm;
    std::uint32_t largestBlock = 0;
    bool wholeFrames = true;
};

// Reads blocks the way the playback engine does, until the source ends.
Decoded DecodeRest(vorbdec::VorbisInput& in, std::size_t frameBytes) {
    Decoded d;
    std::vector<std::uint8_t> block(16384);
    for (std::uint32_t n; (n = in.NextBlockSize(16384)) != 0;) {
        const std::uint32_t got = in.Read(block.data(), n);
        if (got == 0) break;
        d.largestBlock = std::max(d.largestBlock, got);
        d.wholeFrames = d.wholeFrames && got % frameBytes == 0;
        d.pcm.insert(d.pcm.end(), block.begin(), block.begin() + got);
    }
    return d;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t count) {
    from = std::min(from, b.size());
    count = std::min(count, b.size() - from);
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Where two PCM byte strings first differ, for readable failures.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (got[i] != want[i]) return "first difference at byte " + std::to_string(i);
    }
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

#define EXPECT_PCM_EQ(got, want) EXPECT_TRUE((got) == (want)) << FirstDifference(got, want)

class VorbisDecoding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        stereo = Encode("stereo.ogg", 2, 44100, 154367, {"--serial", "11"});  // 3.5 s and 17 frames
        mono = Encode("mono.ogg", 1, 22050, 22055, {"--serial", "12", "-q", "1"});
    }
    static void TearDownTestSuite() { dir.reset(); }

    static Encoded Encode(const std::string& name, std::uint16_t channels, std::uint32_t rate, std::uint32_t frames,
                          const std::vector<std::string>& options) {
        Encoded e{EncodeOgg(*dir, name, ToneWav(channels, rate, frames), options), {}, rate, channels, frames};
        e.reference = OggdecPcm(e.path);
        EXPECT_EQ(e.reference.size(), static_cast<std::size_t>(frames) * channels * 2) << "oggdec on " << name;
        return e;
    }
    static std::string Damaged(const std::string& name, const Bytes& bytes) {
        const std::string path = dir->File(name);
        WriteFile(path, bytes);
        return path;
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline Encoded stereo, mono;
};

TEST_F(VorbisDecoding, PcmEqualsWhatOggdecWrites) {
    for (const Encoded* e : {&stereo, &mono}) {
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(e->path + " via " + FeedName(feed));
            Opened o(e->path, feed);
            ASSERT_TRUE(o.Start()) << o.module->TakeError();
            const Decoded d = DecodeRest(o.input(), e->FrameBytes());
            EXPECT_PCM_EQ(d.pcm, e->reference);
            EXPECT_LE(d.largestBlock, 16384u);
            EXPECT_TRUE(d.wholeFrames);
        }
    }
}

TEST_F(VorbisDecoding, FormatRecordDurationAndSeekability) {
    for (const Encoded* e : {&stereo, &mono}) {
        OggVorbis_File reference;
        ASSERT_EQ(ov_fopen(e->path.c_str(), &reference), 0);
        const long nominal = ov_info(&reference, 0)->bitrate_nominal;
        ov_clear(&reference);
        ASSERT_GT(nominal, 0);

        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(e->path + " via " + FeedName(feed));
            Opened o(e->path, feed);
            ASSERT_TRUE(o.Start());
            DmFormatInfo16 info{};
            std::uint32_t size = sizeof info;
            ASSERT_TRUE(o.module->GetInfo1(&info, &size));
            EXPECT_EQ(size, 16u);
            EXPECT_EQ(info.Channels, e->channels);
            EXPECT_EQ(info.BitRate, static_cast<std::uint32_t>(nominal));
            EXPECT_EQ(info.SampleRate, e->rate);
            EXPECT_EQ(info.BitsPerSample, 16u);

            // Exact milliseconds, truncated: 3500.38 ms and 1000.22 ms.
            const auto exactMs = static_cast<std::int32_t>(std::uint64_t{e->frames} * 1000 / e->rate);
            if (feed == Feed::StreamCallbacks) {
                EXPECT_FALSE(o.module->CanSetPos());
                EXPECT_EQ(o.module->GetSize(), -1) << "a stream's length is known only at its end";
                EXPECT_EQ(o.module->TakeError(), errNone) << "not knowing it yet is no failure";
                DecodeRest(o.input(), e->FrameBytes());
            } else {
                EXPECT_TRUE(o.module->CanSetPos());
            }
            EXPECT_EQ(o.module->GetSize(), exactMs);
        }
    }
}

// A seek lands on the first frame at or after the time, the position then
// reads that time, and the PCM from there is the reference's.
TEST_F(VorbisDecoding, SeeksLandOnTheFrameOfTheTime) {
    const std::size_t fb = stereo.FrameBytes();
    for (Feed feed : {Feed::File, Feed::SeekableCallbacks}) {
        SCOPED_TRACE(FeedName(feed));
        Opened o(stereo.path, feed);
        ASSERT_TRUE(o.Start());
        auto& in = o.input();
        std::vector<std::uint8_t> block(4096);
        for (std::uint32_t ms : {1234u, 1u, 0u, 999u, 2000u, 3500u, 17u}) {
            SCOPED_TRACE(ms);
            ASSERT_TRUE(in.SeekMs(ms));
            EXPECT_EQ(in.PositionMs(), ms);
            const std::uint32_t got = in.Read(block.data(), in.NextBlockSize(4096));
            EXPECT_PCM_EQ(Bytes(block.begin(), block.begin() + got),
                          Slice(stereo.reference, FrameAtMs(ms, stereo.rate) * fb, 4096));
        }
        // Past the end: refused, and the playback goes on where it was.
        ASSERT_TRUE(in.SeekMs(3000));
        in.Read(block.data(), 400);
        EXPECT_FALSE(in.SeekMs(3501));
        EXPECT_FALSE(in.SeekMs(0xFFFFFFFFu));
        const std::uint32_t got = in.Read(block.data(), 400);
        EXPECT_PCM_EQ(Bytes(block.begin(), block.begin() + got),
                      Slice(stereo.reference, FrameAtMs(3000, stereo.rate) * fb + 400, 400));
    }
}

// A stream that cannot seek moves forward by decoding, to the same frame;
// backwards it refuses.
TEST_F(VorbisDecoding, StreamSeeksForwardOnly) {
    const std::size_t fb = stereo.FrameBytes();
    Opened o(stereo.path, Feed::StreamCallbacks);
    ASSERT_TRUE(o.Start());
    auto& in = o.input();
    std::vector<std::uint8_t> block(4096);
    ASSERT_TRUE(in.SeekMs(1234));
    EXPECT_EQ(in.PositionMs(), 1234u);
    std::uint32_t got = in.Read(block.data(), 4096);
    EXPECT_PCM_EQ(Bytes(block.begin(), block.begin() + got), Slice(stereo.reference, FrameAtMs(1234, 44100) * fb, 4096));
    EXPECT_FALSE(in.SeekMs(1000));
    ASSERT_TRUE(in.SeekMs(2500));
    got = in.Read(block.data(), 4096);
    EXPECT_PCM_EQ(Bytes(block.begin(), block.begin() + got), Slice(stereo.reference, FrameAtMs(2500, 44100) * fb, 4096));
}

// The playback engine moves to the start limit and then reads blocks; the
// blocks stop at the end limit. Both limits are exact milliseconds.
TEST_F(VorbisDecoding, LimitsCutAtTheirFrames) {
    struct Case {
        std::uint32_t start, end;
    };
    const std::size_t fb = stereo.FrameBytes();
    for (Feed feed : {Feed::File, Feed::StreamCallbacks}) {
        for (const Case c : {Case{0, 1234}, Case{250, 1000}, Case{1000, 1001}, Case{3400, 0}, Case{1, 2}}) {
            SCOPED_TRACE(std::string(FeedName(feed)) + " start " + std::to_string(c.start) + " end " +
                         std::to_string(c.end));
            Opened o(stereo.path, feed);
            ASSERT_TRUE(o.Start());
            o.module->SetLimits(c.start, c.end);
            if (c.start != 0) {
                ASSERT_TRUE(o.input().SeekMs(c.start));
            }
            const std::size_t from = FrameAtMs(c.start, stereo.rate) * fb;
            const std::size_t to = c.end == 0 ? stereo.reference.size() : FrameAtMs(c.end, stereo.rate) * fb;
            EXPECT_PCM_EQ(DecodeRest(o.input(), fb).pcm, Slice(stereo.reference, from, to - from));
        }
    }
}

// A start limit at or past the end: the move to it lands on the end, so the
// playback has nothing to deliver instead of waiting below the limit.
TEST_F(VorbisDecoding, StartLimitPastTheEndLeavesNothingToPlay) {
    for (Feed feed : {Feed::File, Feed::StreamCallbacks}) {
        SCOPED_TRACE(FeedName(feed));
        Opened o(stereo.path, feed);
        ASSERT_TRUE(o.Start());
        EXPECT_TRUE(o.input().SeekMs(9000));
        EXPECT_EQ(o.input().NextBlockSize(16384), 0u);
    }
}

TEST_F(VorbisDecoding, TruncatedFilePlaysWhatIsThere) {
    const Bytes whole = ReadFile(stereo.path);
    const std::string path = Damaged("truncated.ogg", Slice(whole, 0, whole.size() * 6 / 10));
    const Bytes reference = OggdecPcm(path);
    ASSERT_GT(reference.size(), stereo.reference.size() / 3);
    EXPECT_PCM_EQ(reference, Slice(stereo.reference, 0, reference.size())) << "oggdec plays a prefix";
    for (Feed feed : {Feed::File, Feed::StreamCallbacks}) {
        SCOPED_TRACE(FeedName(feed));
        Opened o(path, feed);
        ASSERT_TRUE(o.Start());
        EXPECT_PCM_EQ(DecodeRest(o.input(), stereo.FrameBytes()).pcm, reference);
        EXPECT_EQ(o.input().NextBlockSize(16384), 0u);
    }
}

// A page that fails its checksum, or is missing, leaves a hole: decoding goes
// on after it, as the reference decoder's does.
TEST_F(VorbisDecoding, HoleInTheDataIsSkipped) {
    // Noise fills many pages, so a page in the middle is far from both ends.
    const PcmFormat cd{};
    const std::string path = EncodeOgg(*dir, "noise.ogg", CanonicalWav(cd, PatternBytes(44100 * 4 * 3)), {"--serial", "14"});
    const Bytes original = OggdecPcm(path);
    const Bytes whole = ReadFile(path);
    const auto pages = PageOffsets(whole);
    ASSERT_GT(pages.size(), 8u);
    const std::size_t middle = pages[pages.size() / 2];
    Bytes corrupt = whole;
    corrupt[middle + 100] ^= 0x5A;
    Bytes missing = Slice(whole, 0, middle);
    const Bytes after = Slice(whole, pages[pages.size() / 2 + 1], whole.size());
    missing.insert(missing.end(), after.begin(), after.end());

    for (const auto& [name, bytes] : {std::pair{"corrupt-page.ogg", corrupt}, std::pair{"missing-page.ogg", missing}}) {
        const std::string damaged = Damaged(name, bytes);
        const Bytes reference = OggdecPcm(damaged);
        ASSERT_LT(reference.size(), original.size()) << name;
        for (Feed feed : {Feed::File, Feed::StreamCallbacks}) {
            SCOPED_TRACE(std::string(name) + " via " + FeedName(feed));
            Opened o(damaged, feed);
            ASSERT_TRUE(o.Start());
            const Bytes pcm = DecodeRest(o.input(), 4).pcm;
            EXPECT_PCM_EQ(pcm, reference);
            // Past the hole the audio is the original's again, up to its end.
            const std::size_t tail = 44100 * 4;
            ASSERT_GT(pcm.size(), tail);
            EXPECT_PCM_EQ(Slice(pcm, pcm.size() - tail, tail), Slice(original, original.size() - tail, tail));
        }
    }
}

Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Every link decodes from its first sample, whatever its length, and links of
// one format play one after the other: the PCM of each link is what
// libvorbisfile makes of that link alone. A link in another format ends the
// data where it begins, with errInput: the rest cannot be delivered.
TEST_F(VorbisDecoding, ChainedLinksPlayFromTheFirstSample) {
    const Encoded shortA = Encode("short-a.ogg", 2, 44100, 22050, {"--serial", "15"});  // 0.5 s
    const Encoded shortB = Encode("short-b.ogg", 2, 44100, 26460, {"--serial", "16"});  // 0.6 s
    struct Case {
        const char* name;
        const Encoded& first;
        const Encoded& second;
        bool sameFormat;
    };
    for (const Case& c : {Case{"short then short", shortA, shortB, true}, Case{"long then short", stereo, shortB, true},
                          Case{"short then other format", shortA, mono, false},
                          Case{"long then other format", stereo, mono, false}}) {
        const Bytes first = VorbisfilePcm(c.first.path);
        const Bytes second = VorbisfilePcm(c.second.path);
        ASSERT_EQ(first.size(), c.first.frames * c.first.FrameBytes()) << c.name;
        const Bytes expect = c.sameFormat ? Joined(first, second) : first;
        const std::uint32_t frames = c.first.frames + (c.sameFormat ? c.second.frames : 0);
        const std::string path = Damaged(std::string(c.name) + ".ogg", Joined(ReadFile(c.first.path), ReadFile(c.second.path)));
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(std::string(c.name) + " via " + FeedName(feed));
            Opened o(path, feed);
            ASSERT_TRUE(o.Start());
            EXPECT_PCM_EQ(DecodeRest(o.input(), c.first.FrameBytes()).pcm, expect);
            EXPECT_EQ(o.module->TakeError(), c.sameFormat ? errNone : errInput);
            EXPECT_EQ(o.module->GetSize(), static_cast<std::int32_t>(std::uint64_t{frames} * 1000 / c.first.rate));
        }
    }
}

// A setup header that libvorbis accepts but cannot build its decoder from
// (the fixture: a codebook whose code lengths make no Huffman tree) must not
// reach the decoder twice: libvorbis keeps the half-built codebooks of the
// first attempt and divides by zero on the next. Such a first link is
// refused; such a later link ends the data with errInput, however the
// stream is moved.
TEST_F(VorbisDecoding, LinkWithAnUnusableSetupIsNeverDecoded) {
    const std::string broken = DataFile("vorbis-res2-divide.ogg");
    for (Feed feed : kEveryFeed) {
        SCOPED_TRACE(std::string("alone via ") + FeedName(feed));
        Opened o(broken, feed);
        EXPECT_FALSE(o.Start());
        EXPECT_EQ(o.module->TakeError(), errInput);
    }

    // Before it, a good link of the same format (its rate and channels).
    const Encoded good = Encode("good-48k.ogg", 2, 48000, 36000, {"--serial", "17"});  // 0.75 s
    const Bytes goodPcm = VorbisfilePcm(good.path);
    const std::string chain = Damaged("good-then-broken.ogg", Joined(ReadFile(good.path), ReadFile(broken)));
    const std::size_t fb = good.FrameBytes();
    for (Feed feed : kEveryFeed) {
        SCOPED_TRACE(std::string("after a good link via ") + FeedName(feed));
        Opened o(chain, feed);
        ASSERT_TRUE(o.Start());
        auto& in = o.input();
        EXPECT_PCM_EQ(DecodeRest(in, fb).pcm, goodPcm);
        EXPECT_EQ(o.module->TakeError(), errInput);
        EXPECT_EQ(o.module->GetSize(), 750);
        if (feed != Feed::StreamCallbacks) {
            // Back into the good link and on to its end, again and again.
            for (std::uint32_t ms : {700u, 0u, 749u}) {
                ASSERT_TRUE(in.SeekMs(ms));
                EXPECT_PCM_EQ(DecodeRest(in, fb).pcm, Slice(goodPcm, FrameAtMs(ms, 48000) * fb, goodPcm.size()));
                EXPECT_EQ(o.module->TakeError(), errInput);
            }
            EXPECT_FALSE(in.SeekMs(750)) << "into the broken link";
        }

        // A start limit inside the broken link: nothing can be delivered.
        Opened limited(chain, feed);
        ASSERT_TRUE(limited.Start());
        EXPECT_TRUE(limited.input().SeekMs(1500));
        EXPECT_EQ(limited.input().NextBlockSize(16384), 0u);
        EXPECT_EQ(limited.module->TakeError(), errInput);
    }
}

}  // namespace

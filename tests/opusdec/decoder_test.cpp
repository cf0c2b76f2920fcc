// The Ogg Opus module's decoding path, white-box: its PCM against the
// reference decoder's (opusdec, undithered), durations, seeks and limits in
// exact milliseconds, chains that change their layout, and damaged streams.
// Every file is encoded by opusenc in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "opened_module.h"
#include "opus_fixture.h"
#include "opus_module.h"
#include "sample_time.h"

using namespace testing_support;
using namespace opus_testing;
using opusdec::OpusModule;
using platform::FrameAtMs;
using vorbis_testing::PageOffsets;
using vorbis_testing::ToneWav;

namespace {

constexpr std::uint32_t kRate = 48000;

struct Encoded {
    std::string path;
    Bytes reference;  // what opusdec writes
    std::uint16_t channels = 0;
    std::size_t FrameBytes() const { return channels * 2u; }
    std::size_t Frames() const { return reference.size() / FrameBytes(); }
};

using Opened = OpenedModule<OpusModule>;

// Reads blocks the way the playback engine does, until the source ends;
// every block holds whole frames and stays within the size asked for.
Bytes DecodeRest(opusdec::OpusInput& in) {
    Bytes pcm;
    const std::uint32_t frameBytes = in.format().FrameBytes();
    std::vector<std::uint8_t> block(16384);
    for (std::uint32_t n; (n = in.NextBlockSize(16384)) != 0;) {
        const std::uint32_t got = in.Read(block.data(), n);
        if (got == 0) break;
        EXPECT_LE(got, n);
        EXPECT_EQ(got % frameBytes, 0u);
        pcm.insert(pcm.end(), block.begin(), block.begin() + got);
    }
    return pcm;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t count) {
    from = std::min(from, b.size());
    count = std::min(count, b.size() - from);
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

std::int16_t SampleAt(const Bytes& pcm, std::size_t index) {
    return static_cast<std::int16_t>(Le16At(pcm, index * 2));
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

// The largest difference between two sample strings of one length.
int LargestDifference(const Bytes& got, const Bytes& want) {
    int largest = 0;
    for (std::size_t i = 0; i < std::min(got.size(), want.size()) / 2; ++i) {
        largest = std::max(largest, std::abs(SampleAt(got, i) - SampleAt(want, i)));
    }
    return largest;
}

// libopusfile starts a seek 80 ms before its target, and the decoder state
// built from there gives samples close to, not equal to, those of a decode
// from the start for some tens of milliseconds. So past the first 200 ms
// the samples must agree within a few steps: a decode one frame off differs
// by hundreds on these tones.
constexpr std::size_t kSettleFrames = kRate / 5;
constexpr int kSettledTolerance = 4;

void ExpectSameFromSettled(const Bytes& got, const Bytes& want, std::size_t frameBytes) {
    ASSERT_EQ(got.size(), want.size()) << "the seek landed on another frame";
    const std::size_t skip = std::min(got.size(), kSettleFrames * frameBytes);
    EXPECT_LE(LargestDifference(Slice(got, skip, got.size()), Slice(want, skip, want.size())), kSettledTolerance);
}

class OpusDecoding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        stereo = Encode("stereo.opus", ToneWav(2, 48000, 72017), 2, {"--serial", "21"});  // 1.5 s and 17 frames
        mono = Encode("mono.opus", ToneWav(1, 44100, 30870), 1, {"--serial", "22"});       // 0.7 s at 44.1 kHz
        surround = Encode("surround.opus", ToneWav(6, 48000, 48000), 6, {"--serial", "23"});
        gained = Written("gained.opus", WithOutputGain(ReadFile(stereo.path), -6 * 256), 2);
        chain = Written("chain.opus", Joined(ReadFile(stereo.path), ReadFile(surround.path)), 2);
    }
    static void TearDownTestSuite() { dir.reset(); }

    static Encoded Encode(const std::string& name, const Bytes& wav, std::uint16_t channels,
                          const std::vector<std::string>& options) {
        return Reference(EncodeOpus(*dir, name, wav, options), channels);
    }
    static Encoded Written(const std::string& name, const Bytes& bytes, std::uint16_t channels) {
        WriteFile(dir->File(name), bytes);
        return Reference(dir->File(name), channels);
    }
    static Encoded Reference(const std::string& path, std::uint16_t channels) {
        Encoded e{path, OpusdecPcm(path), channels};
        EXPECT_GT(e.Frames(), 0u) << path;
        return e;
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline Encoded stereo, mono, surround, gained, chain;
};

// Mono, stereo, 5.1 in WAV order, a header gain, and a chain from stereo to
// 5.1 (which the reference decoder also plays as stereo throughout).
TEST_F(OpusDecoding, PcmEqualsWhatOpusdecWrites) {
    for (const Encoded* e : {&stereo, &mono, &surround, &gained, &chain}) {
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(e->path + " via " + FeedName(feed));
            Opened o(e->path, feed);
            ASSERT_TRUE(o.Start()) << o.module->TakeError();
            EXPECT_EQ(o.input().format().channels, e->channels);
            EXPECT_PCM_EQ(DecodeRest(o.input()), e->reference);
            EXPECT_EQ(o.module->TakeError(), errNone);
        }
    }
}

// The fixture's header gain of -6 dB halves the samples; opusenc writes none.
TEST_F(OpusDecoding, HeaderGainIsApplied) {
    ASSERT_EQ(gained.reference.size(), stereo.reference.size());
    Opened o(gained.path, Feed::File);
    ASSERT_TRUE(o.Start());
    const Bytes pcm = DecodeRest(o.input());
    int loud = 0, quiet = 0;
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        loud = std::max(loud, std::abs(SampleAt(stereo.reference, i)));
        quiet = std::max(quiet, std::abs(SampleAt(pcm, i)));
    }
    EXPECT_NEAR(static_cast<double>(quiet) / loud, std::pow(10.0, -6.0 / 20), 0.02);
}

// The duration is the decoded length in exact milliseconds, truncated; a
// stream that cannot seek knows it only at its end.
TEST_F(OpusDecoding, DurationIsTheDecodedLength) {
    for (const Encoded* e : {&stereo, &mono, &surround, &chain}) {
        const auto exactMs = static_cast<std::int32_t>(std::uint64_t{e->Frames()} * 1000 / kRate);
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(e->path + " via " + FeedName(feed));
            Opened o(e->path, feed);
            ASSERT_TRUE(o.Start());
            EXPECT_EQ(o.module->CanSetPos(), feed != Feed::StreamCallbacks);
            if (feed == Feed::StreamCallbacks) {
                EXPECT_EQ(o.module->GetSize(), -1) << "a stream's length is known only at its end";
                EXPECT_EQ(o.module->TakeError(), errNone) << "not knowing it yet is no failure";
            } else {
                EXPECT_EQ(o.module->GetSize(), exactMs);
            }
            EXPECT_EQ(DecodeRest(o.input()).size(), e->reference.size());
            EXPECT_EQ(o.module->GetSize(), exactMs);
        }
    }
}

// A seek lands on the first frame at or after the time, and the position
// reads that time. A stream that can seek lands by libopusfile's seek, one
// that cannot by decoding forward (the same samples as from the start), and
// refuses to go back.
TEST_F(OpusDecoding, SeeksLandOnTheFrameOfTheTime) {
    for (const Encoded* e : {&stereo, &surround, &chain}) {
        const std::size_t fb = e->FrameBytes();
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(e->path + " via " + FeedName(feed));
            const std::vector<std::uint32_t> times = feed == Feed::StreamCallbacks
                                                         ? std::vector<std::uint32_t>{1, 450, 900}
                                                         : std::vector<std::uint32_t>{950, 1, 0, 317, 999, 20};
            Opened o(e->path, feed);
            ASSERT_TRUE(o.Start());
            auto& in = o.input();
            for (std::uint32_t ms : times) {
                SCOPED_TRACE(ms);
                ASSERT_TRUE(in.SeekMs(ms));
                EXPECT_EQ(in.PositionMs(), ms);
                const std::size_t from = FrameAtMs(ms, kRate) * fb;
                // 400 ms, or to the end.
                std::vector<std::uint8_t> block(kRate * 2 / 5 * fb);
                std::uint32_t got = 0;
                while (got < block.size()) {
                    const std::uint32_t n = in.Read(block.data() + got, static_cast<std::uint32_t>(block.size() - got));
                    if (n == 0) break;
                    got += n;
                }
                const Bytes pcm(block.begin(), block.begin() + got);
                const Bytes want = Slice(e->reference, from, block.size());
                if (feed == Feed::StreamCallbacks) {
                    EXPECT_PCM_EQ(pcm, want);
                } else {
                    ExpectSameFromSettled(pcm, want, fb);
                }
            }
            if (feed == Feed::StreamCallbacks) {
                EXPECT_FALSE(in.SeekMs(100)) << "back";
            }
        }
    }
}

// The playback engine moves to the start limit and then reads blocks; the
// blocks stop at the end limit. Both limits are exact milliseconds.
TEST_F(OpusDecoding, LimitsCutAtTheirFrames) {
    struct Case {
        std::uint32_t start, end;
    };
    const std::size_t fb = stereo.FrameBytes();
    for (Feed feed : {Feed::File, Feed::StreamCallbacks}) {
        for (const Case c : {Case{0, 1234}, Case{0, 1}, Case{250, 1000}, Case{1000, 1001}, Case{1400, 0}, Case{1, 2}}) {
            SCOPED_TRACE(std::string(FeedName(feed)) + " start " + std::to_string(c.start) + " end " +
                         std::to_string(c.end));
            Opened o(stereo.path, feed);
            ASSERT_TRUE(o.Start());
            o.module->SetLimits(c.start, c.end);
            if (c.start != 0) {
                ASSERT_TRUE(o.input().SeekMs(c.start));
            }
            const std::size_t from = FrameAtMs(c.start, kRate) * fb;
            const std::size_t to = c.end == 0 ? stereo.reference.size() : FrameAtMs(c.end, kRate) * fb;
            const Bytes pcm = DecodeRest(o.input());
            const Bytes want = Slice(stereo.reference, from, to - from);
            if (c.start == 0 || feed == Feed::StreamCallbacks) {
                EXPECT_PCM_EQ(pcm, want);
            } else {
                ExpectSameFromSettled(pcm, want, fb);
            }
        }
    }
}

// A start limit at or past the end: the move to it lands on the end, so the
// playback has nothing to deliver instead of waiting below the limit.
TEST_F(OpusDecoding, StartLimitPastTheEndLeavesNothingToPlay) {
    for (Feed feed : kEveryFeed) {
        SCOPED_TRACE(FeedName(feed));
        Opened o(stereo.path, feed);
        ASSERT_TRUE(o.Start());
        EXPECT_TRUE(o.input().SeekMs(9000));
        EXPECT_EQ(o.input().NextBlockSize(16384), 0u);
        EXPECT_EQ(o.module->TakeError(), errNone);
    }
}

// Each frame of a link in another channel count, in the first link's
// layout: the expected frame from the link's own reference decode.
Bytes InLayout(const Encoded& link, std::uint16_t channels) {
    Bytes out;
    for (std::size_t f = 0; f < link.Frames(); ++f) {
        const auto at = [&](std::size_t c) { return static_cast<int>(SampleAt(link.reference, f * link.channels + c)); };
        for (std::uint16_t c = 0; c < channels; ++c) {
            int v = 0;
            if (channels == 1 && link.channels == 2) v = (at(0) + at(1)) >> 1;  // the mean
            else if (c < 2) v = link.channels == 1 ? at(0) : at(c);             // front left and right
            PutLe16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
        }
    }
    return out;
}

// Every link plays, in the first link's channel count and layout: a stereo
// or mono link in a 5.1 chain on the front speakers, a stereo link in a mono
// chain as its mean. (Stereo then 5.1 is the reference decoder's own case,
// above.)
TEST_F(OpusDecoding, ChainsKeepTheFirstLinksLayout) {
    struct Case {
        const char* name;
        const Encoded& first;
        const Encoded& second;
    };
    for (const Case& c : {Case{"5.1 then stereo", surround, stereo}, Case{"5.1 then mono", surround, mono},
                          Case{"mono then stereo", mono, stereo}}) {
        const std::string path = dir->File(std::string(c.name) + ".opus");
        WriteFile(path, Joined(ReadFile(c.first.path), ReadFile(c.second.path)));
        const Bytes expect = Joined(c.first.reference, InLayout(c.second, c.first.channels));
        const std::size_t frames = c.first.Frames() + c.second.Frames();
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(std::string(c.name) + " via " + FeedName(feed));
            Opened o(path, feed);
            ASSERT_TRUE(o.Start());
            EXPECT_EQ(o.input().format().channels, c.first.channels);
            EXPECT_PCM_EQ(DecodeRest(o.input()), expect);
            EXPECT_EQ(o.module->TakeError(), errNone);
            EXPECT_EQ(o.module->GetSize(), static_cast<std::int32_t>(frames * 1000 / kRate));
        }
    }
}

// A file cut short plays what is there and then ends with errInput, its
// length the time reached; a page that fails its checksum leaves a hole that
// decoding steps over, as in the reference decoder.
TEST_F(OpusDecoding, DamagedStreams) {
    // A page every 100 ms, so that a page in the middle is far from both ends.
    const Encoded paged = Encode("paged.opus", ToneWav(2, 48000, 96000), 2, {"--serial", "24", "--max-delay", "100"});
    const Bytes whole = ReadFile(paged.path);
    const auto pages = PageOffsets(whole);
    ASSERT_GT(pages.size(), 12u);
    Bytes flipped = whole;
    flipped[pages[pages.size() / 2] + 60] ^= 0x5A;
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t errorAtEnd;
    };
    for (const Case& c : {Case{"cut in a page", Slice(whole, 0, whole.size() * 6 / 10), errInput},
                          Case{"cut at a page", Slice(whole, 0, pages[pages.size() - 2]), errInput},
                          Case{"a bit-flipped page", flipped, errNone}}) {
        const std::string path = dir->File(std::string(c.name) + ".opus");
        WriteFile(path, c.bytes);
        const Bytes reference = OpusdecPcm(path);
        ASSERT_GT(reference.size(), paged.reference.size() / 3) << c.name;
        ASSERT_LT(reference.size(), paged.reference.size()) << c.name;
        for (Feed feed : kEveryFeed) {
            SCOPED_TRACE(std::string(c.name) + " via " + FeedName(feed));
            Opened o(path, feed);
            ASSERT_TRUE(o.Start());
            EXPECT_PCM_EQ(DecodeRest(o.input()), reference);
            EXPECT_EQ(o.module->TakeError(), c.errorAtEnd);
            if (c.errorAtEnd != errNone) {
                EXPECT_EQ(o.module->GetSize(), static_cast<std::int32_t>(reference.size() / 4 * 1000 / kRate));
            }
        }
    }
}

}  // namespace

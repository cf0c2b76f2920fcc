// The Ogg Vorbis module playing end to end, as the converter drives it: Ogg
// to WAV against oggdec, multichannel files against ffmpeg, callback output
// with limits and seeks in exact milliseconds, damaged files, streams that
// cannot seek, and chains whose format changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "callback_sink.h"
#include "module_playback.h"
#include "memory_stream.h"
#include "ogg_fixture.h"
#include "sample_time.h"
#include "tone_probe.h"
#include "vorbis_module.h"

using namespace testing_support;
using namespace vorbis_testing;
using namespace std::chrono_literals;
using platform::FrameAtMs;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 4;
constexpr std::uint32_t kFrames = 154367;  // 3.5 s and 17 frames

Bytes From(const Bytes& pcm, std::uint32_t ms, std::uint32_t endMs = 0) {
    const std::size_t from = std::min(pcm.size(), FrameAtMs(ms, kRate) * kFrameBytes);
    const std::size_t to = endMs == 0 ? pcm.size() : std::min(pcm.size(), FrameAtMs(endMs, kRate) * kFrameBytes);
    return Bytes(pcm.begin() + static_cast<std::ptrdiff_t>(from), pcm.begin() + static_cast<std::ptrdiff_t>(to));
}

class VorbisPlayback : public ModulePlayback {
protected:
    VorbisPlayback() : ModulePlayback("vorbdec.dmod") {}
    void SetUp() override {
        ModulePlayback::SetUp();
        ogg = EncodeOgg(dir, "tone.ogg", ToneWav(2, kRate, kFrames), {"--serial", "21"});
        reference = OggdecPcm(ogg);
        ASSERT_EQ(reference.size(), kFrames * kFrameBytes);
    }
    void ToFile(const std::string& path) {
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, path.c_str()));
    }
    // Plays the file to its end into a WAV file beside it; the WAV's bytes.
    Bytes PlayToWav(const std::string& path) {
        const std::string wav = path + ".wav";
        ToFile(wav);
        OpenFile(path);
        EXPECT_TRUE(api.Play(h));
        EXPECT_TRUE(WaitForEnd());
        return ReadFile(wav);
    }

    std::string ogg;
    Bytes reference;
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

// A stream tells where it ends by its end-of-stream page. One cut short (at
// a page edge or inside a page) plays what it holds, as oggdec decodes it,
// and ends with errInput, from a file or a stream read front to back; a
// complete one, a chain, one with a damaged page inside (played on past the
// hole) or with bytes after its last page that make no page ends without one.
TEST_F(VorbisPlayback, StreamsCutShortEndWithInputError) {
    const Bytes whole = ReadFile(ogg);
    const auto pages = PageOffsets(whole);
    ASSERT_GE(pages.size(), 5u);
    const auto prefix = [&](std::size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)); };
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes corrupt = whole;
    corrupt[pages[pages.size() - 2] + 50] ^= 0x33;
    const Bytes second = ReadFile(EncodeOgg(dir, "second.ogg", ToneWav(2, kRate, kRate / 2), {"--serial", "23"}));
    const Bytes secondCut(second.begin(), second.end() - 30);
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t code;
    };
    const Case cases[] = {
        {"inside the last page", prefix(pages.back() + 20), errInput},
        {"at the edge of the last page", prefix(pages.back()), errInput},
        {"inside the page before the last", prefix(pages[pages.size() - 2] + 100), errInput},
        {"second link of a chain cut", join(whole, secondCut), errInput},
        {"complete", whole, errNone},
        {"chain", join(whole, second), errNone},
        {"damaged page inside", corrupt, errNone},
        {"bytes after the last page", join(whole, Bytes(300, 0x5A)), errNone},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.ogg");
        WriteFile(path, c.bytes);
        const Bytes expected = OggdecPcm(path);
        ASSERT_GT(expected.size(), reference.size() / 4) << c.name;
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? ", file" : ", stream front to back"));
            Bytes pcm;
            if (fromFile) {
                pcm = WavData(PlayToWav(path));
            } else {
                CallbackSink out;
                ASSERT_TRUE(api.SetOutputMode(h, omCallback));
                ASSERT_TRUE(out.Install(api.SetOutCB, h));
                OpenStream(c.bytes, false);
                ASSERT_TRUE(api.Play(h));
                ASSERT_TRUE(WaitForEnd());
                pcm = out.AllBytes();
            }
            EXPECT_EQ(api.LastError(h), c.code);
            EXPECT_TRUE(pcm == expected) << pcm.size() << " bytes, oggdec " << expected.size();
            EXPECT_TRUE(api.Close(h));
            ASSERT_TRUE(api.SetInputMode(h, imFile));
        }
    }
}

// A pipe as the input file: all of it written by another thread while the
// module reads, with nothing left to know its size or seek by.
class PipeWriter {
public:
    PipeWriter(std::string path, Bytes bytes) : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        std::signal(SIGPIPE, SIG_IGN);  // a reader that gives up early must not end the test
        thread_ = std::thread([this, bytes = std::move(bytes)] {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            opened_ = true;
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    ~PipeWriter() {
        // A writer still waiting for its reader is let go by one that opens and leaves.
        if (!opened_) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
        thread_.join();
    }

private:
    std::string path_;
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// A stream read front to back (a pipe as the input file, or callbacks that
// cannot seek) ends as a file does: without an error when it is whole, even
// though its length is asked for while it plays, as a converter's progress
// line does; with errInput when it was cut short.
TEST_F(VorbisPlayback, StreamsReadFrontToBackEndAsTheirData) {
    const Bytes whole = ReadFile(ogg);
    const auto pages = PageOffsets(whole);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(pages.back() + 20));
    const std::string cutPath = dir.File("cut.ogg");
    WriteFile(cutPath, cut);
    const Bytes cutPcm = OggdecPcm(cutPath);
    struct Case {
        const char* name;
        const Bytes& bytes;
        const Bytes& pcm;
        std::int32_t code;
    };
    int round = 0;
    for (const Case& c : {Case{"whole", whole, reference, errNone}, Case{"cut short", cut, cutPcm, errInput}}) {
        for (bool pipe : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? ", pipe" : ", callbacks that cannot seek"));
            CallbackSink out;
            ASSERT_TRUE(api.SetOutputMode(h, omCallback));
            ASSERT_TRUE(out.Install(api.SetOutCB, h));
            std::optional<PipeWriter> writer;
            if (pipe) {
                const std::string path = dir.File("pipe" + std::to_string(round++) + ".ogg");
                writer.emplace(path, c.bytes);
                OpenFile(path);
            } else {
                OpenStream(c.bytes, false);
            }
            EXPECT_EQ(api.CanSetPos(h), 0);
            EXPECT_EQ(api.GetSize(h), -1) << "not known before the end";
            EXPECT_EQ(api.LastError(h), errNone) << "and no failure";
            ASSERT_TRUE(api.Play(h));
            std::int32_t mode = pmPlaying;
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (mode != pmEnded && std::chrono::steady_clock::now() < deadline) {
                api.GetPos(h);
                api.GetSize(h);
                std::this_thread::sleep_for(2ms);
                mode = api.GetPlayerMode(h);
            }
            ASSERT_EQ(mode, pmEnded);
            EXPECT_EQ(api.LastError(h), c.code);
            EXPECT_TRUE(out.AllBytes() == c.pcm) << out.AllBytes().size();
            EXPECT_TRUE(api.Close(h));
            ASSERT_TRUE(api.SetInputMode(h, imFile));
        }
    }
}

// Three to eight channels come out in WAV order (front left, front right,
// centre, LFE, back, side): each output channel carries the tone that
// ffmpeg's decode of the same file has there. Blocks hold whole frames.
TEST_F(VorbisPlayback, MultichannelFilesComeOutInWavOrder) {
    constexpr std::uint32_t kToneRate = 48000;
    std::vector<double> tones;
    for (unsigned c = 0; c < 8; ++c) tones.push_back(ToneHz(c));
    for (std::uint16_t channels = 3; channels <= 8; ++channels) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const std::string path =
            EncodeOgg(dir, "ch" + std::to_string(channels) + ".ogg", ToneWav(channels, kToneRate, kToneRate / 2));
        const Bytes peer = FfmpegPcm(path);
        const Bytes written = PlayToWav(path);
        EXPECT_EQ(api.LastError(h), errNone);
        ASSERT_GT(written.size(), 44u);
        EXPECT_EQ(Le16At(written, 22), channels);
        const Bytes pcm = WavData(written);
        ASSERT_EQ(pcm.size(), kToneRate / 2 * channels * 2u);
        ASSERT_GT(peer.size(), pcm.size() / 2);

        std::set<std::size_t> peerTones;
        for (unsigned c = 0; c < channels; ++c) {
            const std::size_t theirs = DominantTone({peer, channels, kToneRate}, c, tones);
            EXPECT_EQ(DominantTone({pcm, channels, kToneRate}, c, tones), theirs) << "channel " << c;
            peerTones.insert(theirs);
        }
        EXPECT_EQ(peerTones.size(), channels) << "each channel has its own tone";

        // The same PCM through the callbacks, in blocks of whole frames.
        CallbackSink blocks;
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(blocks.Install(api.SetOutCB, h));
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(blocks.AllBytes() == pcm);
        {
            std::lock_guard lock(blocks.mutex);
            for (const auto& b : blocks.blocks) EXPECT_EQ(b.bytes.size() % (channels * 2u), 0u);
        }
        EXPECT_TRUE(api.Close(h));
    }
}

// The file whose setup libvorbis cannot build a decoder from is refused, and
// after a good link it ends the playback with errInput however the playback
// moves: start limit, seeks, playing again.
TEST_F(VorbisPlayback, UnusableSetupEndsWithInputErrorInsteadOfACrash) {
    const std::string broken = DataFile("vorbis-res2-divide.ogg");
    ASSERT_TRUE(api.SetInputName(h, broken.c_str()));
    ASSERT_TRUE(api.Open(h));
    EXPECT_FALSE(api.InitStream(h));
    EXPECT_EQ(api.LastError(h), errInput);
    ASSERT_TRUE(api.Close(h));

    const std::string good = EncodeOgg(dir, "good.ogg", ToneWav(2, 48000, 48000), {"--serial", "22"});
    const Bytes goodPcm = VorbisfilePcm(good);
    Bytes chain = ReadFile(good);
    const Bytes tail = ReadFile(broken);
    chain.insert(chain.end(), tail.begin(), tail.end());
    const std::string path = dir.File("chain.ogg");
    WriteFile(path, chain);
    const auto goodFrom = [&](std::uint32_t ms) {
        const std::size_t from = std::min(goodPcm.size(), FrameAtMs(ms, 48000) * kFrameBytes);
        return Bytes(goodPcm.begin() + static_cast<std::ptrdiff_t>(from), goodPcm.end());
    };
    ToCallbacks();
    for (std::uint32_t start : {0u, 500u, 1500u}) {
        SCOPED_TRACE("start limit " + std::to_string(start));
        {
            std::lock_guard lock(sink.mutex);
            sink.blocks.clear();
        }
        OpenFile(path);
        EXPECT_EQ(api.GetSize(h), 1000);
        ASSERT_TRUE(api.SetLimits(h, start, 0));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errInput);
        EXPECT_TRUE(sink.AllBytes() == goodFrom(start));
        EXPECT_TRUE(api.Close(h));
    }

    // Seeks while playing: into the broken link refused, back into the good one served.
    CallbackSink held;
    held.holdAfterFirstBlock = true;
    ASSERT_TRUE(held.Install(api.SetOutCB, h));
    OpenFile(path);
    ASSERT_TRUE(api.SetLimits(h, 0, 0));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(held.WaitForBlocks(1));
    ASSERT_TRUE(api.Pause(h));
    held.Release();
    EXPECT_FALSE(api.SetPos(h, 1200));
    EXPECT_TRUE(api.SetPos(h, 300));
    const std::size_t before = held.BlockCount();
    ASSERT_TRUE(api.Resume(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(api.LastError(h), errInput);
    std::lock_guard lock(held.mutex);
    Bytes after;
    for (std::size_t i = before; i < held.blocks.size(); ++i) {
        after.insert(after.end(), held.blocks[i].bytes.begin(), held.blocks[i].bytes.end());
    }
    EXPECT_TRUE(after == goodFrom(300));
}

// In-process, where the test can see pmEnded before a poll takes it: a link
// that changes rate or channels ends the playback with errInput, and the
// position then reads the time reached; links of one format play through.
TEST(VorbisChainPlayback, FormatChangeEndsWithInputErrorAtTheTimeReached) {
    TempDir dir;
    const std::string first = EncodeOgg(dir, "first.ogg", ToneWav(2, 44100, 44100 + 4410), {"--serial", "31"});
    const std::string same = EncodeOgg(dir, "same.ogg", ToneWav(2, 44100, 22050), {"--serial", "32"});
    const std::string mono = EncodeOgg(dir, "mono.ogg", ToneWav(1, 44100, 44100), {"--serial", "33"});
    const std::string rate = EncodeOgg(dir, "rate.ogg", ToneWav(2, 22050, 22050), {"--serial", "34"});
    const Bytes firstPcm = VorbisfilePcm(first);
    struct Case {
        const char* name;
        const std::string& second;
        std::int32_t code;
        std::int32_t endMs;
    };
    for (const Case& c : {Case{"same format", same, errNone, 1600}, Case{"channels change", mono, errInput, 1100},
                          Case{"rate changes", rate, errInput, 1100}}) {
        for (bool canSeek : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (canSeek ? ", seekable" : ", front to back"));
            Bytes chain = ReadFile(first);
            const Bytes tail = ReadFile(c.second);
            chain.insert(chain.end(), tail.begin(), tail.end());
            MemoryStream memory;
            memory.bytes = chain;
            memory.canSeek = canSeek;
            const std::string wav = dir.File("out.wav");

            vorbdec::VorbisModule m;
            ASSERT_TRUE(m.SetInputMode(imCallback));
            ASSERT_TRUE(m.SetInCB(&MemoryStream::Open, &MemoryStream::Close, &MemoryStream::GetSize,
                                  &MemoryStream::Seek, &MemoryStream::Read, &memory));
            ASSERT_TRUE(m.SetOutputMode(omFile));
            ASSERT_TRUE(m.SetOutputName(wav.c_str()));
            ASSERT_TRUE(m.Open());
            ASSERT_TRUE(m.InitStream());
            ASSERT_TRUE(m.Play());
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (m.Mode() != pmEnded && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
            ASSERT_EQ(m.Mode(), pmEnded);
            EXPECT_EQ(m.GetPos(), c.endMs);
            EXPECT_EQ(m.GetPlayerMode(), pmEnded);
            EXPECT_EQ(m.TakeError(), c.code);
            const Bytes pcm = WavData(ReadFile(wav));
            if (c.code == errNone) {
                Bytes both = firstPcm;
                const Bytes second = VorbisfilePcm(c.second);
                both.insert(both.end(), second.begin(), second.end());
                EXPECT_TRUE(pcm == both) << pcm.size();
            } else {
                EXPECT_TRUE(pcm == firstPcm) << pcm.size();
            }
        }
    }
}

}  // namespace

// The wave module playing through the looping buffer output to the null
// device: every byte heard in order after one buffer of silence, at the pace
// of the sound, the end reported after the drain; the feed for sample widths
// and buffer settings whose arithmetic goes wrong; stop; and the opens that
// are refused.
#include <cstdio>

#include "buffer_fixture.h"
#include "heard_frames.h"
#include "sound_buffer_paced.h"

namespace soundbuffer_test {
namespace {

using testing_support::PatternBytes;

struct StreamCase {
    const char* name;
    PcmFormat format;
    double seconds;
    std::int32_t bufferCount;
    std::int32_t bufferSize;
    std::uint8_t silence;
};

// The silence before the stream is the whole buffer: a tick writes behind the
// play position, so its bytes come round one buffer later. 24-bit samples
// would have a feed period (557 ms) longer than the buffer (495 ms) and
// 8-bit mono blocks of 64 bytes one of 1 ms, whose re-arm delay is none.
TEST_F(LoopingBufferOutput, EveryByteIsHeardInOrderAfterOneBufferOfSilence) {
    const StreamCase cases[] = {
        {"16-bit stereo", {1, 2, 44100, 16}, 2.0, 8, 16384, 0x00},
        {"8-bit stereo", {1, 2, 44100, 8}, 0.5, 2, 16384, 0x80},
        {"24-bit stereo", {1, 2, 44100, 24}, 1.0, 8, 16384, 0x00},
        {"8-bit mono, 64-byte blocks", {1, 1, 44100, 8}, 0.5, 256, 64, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t bytesPerSecond = c.format.rate * c.format.channels * (c.format.bits / 8);
        const Bytes pcm = PatternBytes(static_cast<std::size_t>(c.seconds * bytesPerSecond), 41);
        ASSERT_TRUE(module.SetBuffers(c.bufferCount, c.bufferSize));
        OpenWav(c.format, pcm);
        platform::null_device::StartRecording();
        ASSERT_TRUE(module.Play());
        ASSERT_TRUE(AwaitEnd());
        EXPECT_EQ(module.PeekError(), errNone);

        // pmEnded comes after the drain: everything has been heard and the device is closed.
        const auto played = Playbacks();
        ASSERT_EQ(played.size(), 1u);
        const auto& s = played[0];
        EXPECT_TRUE(s.closed);
        EXPECT_EQ(s.format, platform::MakePcmFormat(c.format.channels, c.format.rate, c.format.bits));
        // The buffer holds whole frames (24-bit stereo: 131070 of the 131072 bytes).
        const std::size_t frame = c.format.channels * c.format.bits / 8u;
        const std::size_t lead =
            static_cast<std::size_t>(c.bufferCount) * static_cast<std::size_t>(c.bufferSize) / frame * frame;
        ExpectSilenceThenStream(s.bytes, lead, pcm, c.silence);

        // The device's own time for the stream's bytes: never faster than the
        // sound; how much slower is shown, not asserted.
        std::size_t at = 0;
        Clock::time_point first{}, last{};
        for (const auto& piece : s.pieces) {
            if (at + piece.bytes > lead && first == Clock::time_point{}) first = piece.start;
            at += piece.bytes;
            if (at >= lead + pcm.size() && last == Clock::time_point{}) last = piece.end;
        }
        if (last != Clock::time_point{}) {
            const double span = std::chrono::duration<double>(last - first).count();
            std::printf("%s: %.3f s of sound heard in %.3f s (%+.1f%%)\n", c.name, c.seconds, span,
                        (span / c.seconds - 1.0) * 100.0);
            EXPECT_GE(span, c.seconds * 0.95);
        }
        module.Close();
    }
}

struct FramesCase {
    const char* name;
    PcmFormat format;
    std::int32_t bufferCount, bufferSize;
    std::size_t streamBytes;
};

// The buffer holds whole frames: the stream is heard frame for frame after a
// leading silence of whole frames, whatever the buffer settings.
class HeardInWholeFrames : public LoopingBufferOutput {
protected:
    void PlayEach(std::initializer_list<FramesCase> cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto record = std::make_shared<platform::PacedSoundBufferRecord>();
            platform::SetSoundBufferMaker([record](const platform::PcmFormat& f, std::uint32_t size) {
                return platform::MakePacedSoundBuffer(f, size, record);
            });
            const Bytes pcm = Without(0x00, PatternBytes(c.streamBytes, 47));
            ASSERT_TRUE(module.SetBuffers(c.bufferCount, c.bufferSize));
            OpenWav(c.format, pcm);
            ASSERT_TRUE(module.Play());
            ASSERT_TRUE(AwaitEnd());
            EXPECT_EQ(module.PeekError(), errNone);
            module.Close();

            const Bytes heard = record->Played();
            const std::size_t frame = c.format.channels * c.format.bits / 8u;
            const auto sound = std::find_if(heard.begin(), heard.end(), [](std::uint8_t b) { return b != 0x00; });
            EXPECT_EQ(static_cast<std::size_t>(sound - heard.begin()) % frame, 0u)
                << "the stream begins in the middle of a frame";
            EXPECT_TRUE(WithoutSilentFrames(heard, frame, 0x00) == pcm) << "frames lost, changed or out of order";
        }
    }
};

// The defaults give 131072 bytes: no whole number of 6-, 10-, 12- or 14-byte frames.
TEST_F(HeardInWholeFrames, WithTheDefaultSizes) {
    PlayEach({
        {"24-bit stereo", {1, 2, 48000, 24}, 8, 16384, 57600},
        {"16-bit, 3 channels", {1, 3, 48000, 16}, 8, 16384, 57600},
        {"16-bit, 5 channels", {1, 5, 48000, 16}, 8, 16384, 96000},
        {"16-bit, 6 channels", {1, 6, 48000, 16}, 8, 16384, 115200},
        {"16-bit, 7 channels", {1, 7, 48000, 16}, 8, 16384, 134400},
    });
}

// The staging buffer of one buffer takes no 16384-byte block whole: the
// blocks go in parts, with silence between them where it ran dry.
TEST_F(HeardInWholeFrames, WithOneBuffer) {
    PlayEach({
        {"16-bit stereo", {1, 2, 11025, 16}, 1, 16384, 2 * 16384 + 1000},
        // 16386 bytes in whole frames: a block fits only while no part frame waits.
        {"24-bit stereo, 16389 bytes", {1, 2, 11025, 24}, 1, 16389, 2 * 16384 + 1000},
    });
}

// One buffer of 16384 bytes holds no block of the playback thread whole:
// the blocks go in parts, the playback ends, and the stream is heard in
// order, with silence where the staging buffer ran dry between two parts.
// (A slow rate gives the feed's timer room to be late on a busy machine.)
TEST_F(LoopingBufferOutput, ABufferCountOfOneFeedsTheBlocksInParts) {
    const Bytes pcm = Without(0x80, PatternBytes(2 * 16384 + 1000, 42));
    ASSERT_TRUE(module.SetBuffers(1, 16384));
    OpenWav(PcmFormat{1, 2, 11025, 8}, pcm);
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd()) << "a block that can never fit kept the playback waiting";
    EXPECT_EQ(module.PeekError(), errNone);
    Bytes heard = Heard();
    heard.erase(std::remove(heard.begin(), heard.end(), 0x80), heard.end());
    EXPECT_TRUE(heard == pcm) << "bytes lost, changed or out of order";
}

TEST_F(LoopingBufferOutput, StopInTheMiddleCutsTheSoundOffPromptly) {
    const Bytes pcm = PatternBytes(4 * waveout_test::kCdBytesPerSecond, 43);
    OpenWav(PcmFormat{1, 2, 44100, 16}, pcm);
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(1200ms);
    const auto asked = Clock::now();
    ASSERT_TRUE(module.Stop());
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("stop took %.3f s\n", took);
    EXPECT_LT(took, 1.5) << "the stop waited for more than the feed's next room";
    EXPECT_EQ(module.GetPlayerMode(), pmOpened);
    EXPECT_EQ(module.PeekError(), errNone);

    const auto s = Playbacks().at(0);
    EXPECT_TRUE(s.closed);
    // About half a second of the stream was heard after the leading silence, no more.
    ASSERT_GT(s.bytes.size(), kDefaultBufferBytes);
    const std::size_t streamHeard = s.bytes.size() - kDefaultBufferBytes;
    EXPECT_TRUE(std::equal(s.bytes.begin() + kDefaultBufferBytes, s.bytes.end(), pcm.begin()));
    EXPECT_LT(streamHeard, pcm.size() / 2);
}

// With large buffers the whole stream is staged at once and the playback
// thread sits in the drain: a stop cuts that off too.
TEST_F(LoopingBufferOutput, StopDuringTheDrainCutsTheSoundOffPromptly) {
    const Bytes pcm = Without(0x80, PatternBytes(4 * 11025, 44));
    ASSERT_TRUE(module.SetBuffers(8, 65536));
    OpenWav(PcmFormat{1, 1, 11025, 8}, pcm);
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(1000ms);
    const auto asked = Clock::now();
    ASSERT_TRUE(module.Stop());
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("stop during the drain took %.3f s\n", took);
    EXPECT_LT(took, 1.5) << "the stop waited for the drain";
    EXPECT_EQ(module.GetPlayerMode(), pmOpened);
}

// A tick that fails (the paced buffer stands in and refuses to tell its play
// position, or to be locked) stops the feed: the playback ends with
// errOutput instead of waiting for room for ever.
TEST_F(LoopingBufferOutput, AFailedTickEndsThePlaybackWithOutputError) {
    for (const bool lockFails : {false, true}) {
        SCOPED_TRACE(lockFails ? "lock" : "play position");
        auto record = std::make_shared<platform::PacedSoundBufferRecord>();
        // The first lock fills the buffer with silence before it plays; the ticks come after.
        (lockFails ? record->failLockFrom : record->failPositionReadFrom) = lockFails ? 2 : 1;
        platform::SetSoundBufferMaker([record](const platform::PcmFormat& f, std::uint32_t size) {
            return platform::MakePacedSoundBuffer(f, size, record);
        });
        OpenWav(PcmFormat{1, 2, 44100, 16}, PatternBytes(2 * waveout_test::kCdBytesPerSecond, 46));
        ASSERT_TRUE(module.Play());
        ASSERT_TRUE(AwaitEnd());
        EXPECT_EQ(module.TakeError(), errOutput);
        module.Close();
        std::lock_guard lock(record->mutex);
        EXPECT_TRUE(record->released);
    }
}

// What cannot be opened fails DmPlay with errOutput and leaves the module
// ready: no window was given (the sound device needs one to share itself),
// buffer settings that give no buffer, or a buffer that plays for less than
// two of the shortest feed periods (the play position would lap the feed
// and replay stale sound), a format no device plays.
TEST_F(LoopingBufferOutput, OpensThatCannotWorkFailWithOutputError) {
    struct Case {
        const char* name;
        bool window;
        std::int32_t bufferCount, bufferSize;
        PcmFormat format;
    };
    const Case cases[] = {
        {"no window", false, 8, 16384, {1, 2, 44100, 16}},
        {"negative buffer count", true, -2, 16384, {1, 2, 44100, 16}},
        {"buffer of 2 bytes", true, 1, 2, {1, 2, 44100, 16}},
        {"buffer beyond 256 MiB", true, 0x7FFF'FFFF, 16384, {1, 2, 44100, 16}},
        {"8 × 4096 bytes: 7 ms of 32-bit 6 channels at 192 kHz", true, 8, 4096, {1, 6, 192000, 32}},
        {"one buffer of 4 bytes", true, 1, 4, {1, 2, 44100, 16}},
        {"one buffer of 64 bytes", true, 1, 64, {1, 2, 44100, 16}},
        {"one buffer of 3524 bytes: 19.97 ms of 16-bit stereo", true, 1, 3524, {1, 2, 44100, 16}},
        {"8 × 2 bytes: 16 ms of 8-bit mono at 1 kHz", true, 8, 2, {1, 1, 1000, 8}},
        {"12-bit samples", true, 8, 16384, {1, 2, 44100, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(module.SetWindow(c.window ? &module : nullptr));
        ASSERT_TRUE(module.SetBuffers(c.bufferCount, c.bufferSize));
        OpenWav(c.format, PatternBytes(8192, 44));
        EXPECT_FALSE(module.Play());
        EXPECT_EQ(module.TakeError(), errOutput);
        EXPECT_EQ(module.GetPlayerMode(), pmReady);
        module.Close();
    }
    EXPECT_TRUE(Playbacks().empty());
}

TEST_F(LoopingBufferOutput, AStreamWithoutBlocksEndsAtOnce) {
    OpenWav(PcmFormat{1, 2, 44100, 16}, {});
    const auto start = Clock::now();
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd());
    std::printf("empty stream ended after %.3f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    EXPECT_EQ(module.PeekError(), errNone);
    EXPECT_TRUE(Playbacks().empty()) << "the buffer played although nothing was written";
}

}  // namespace
}  // namespace soundbuffer_test

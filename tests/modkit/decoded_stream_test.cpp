// The decoded-stream logic every decoder module plays through, over a decoder
// whose data, stated length and seeking are set by each case: where a
// playback ends, what length it learns and what last error it leaves, how
// seeks land, and that a rewind restarts the decoder its own way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "decoded_stream.h"
#include "dmod.h"
#include "module_error.h"
#include "stream_source.h"

namespace {

constexpr std::uint32_t kRate = 1000;  // one frame a millisecond

// Mono 16-bit frames whose samples count up from 0, so that a block tells where it came from.
class ScriptedDecoder final : public dmkit::PcmDecoder {
public:
    std::uint64_t dataFrames = 0;  // what the data holds
    std::optional<std::uint64_t> stated;  // the length the stream states
    bool seekable = true;
    bool endsShort = false;  // what the decoder says once its data has ended
    bool moreAfter = false;
    std::function<void()> failAtEnd;  // thrown from where the data ends instead of answering 0
    int restarts = 0;

    std::uint32_t Channels() const override { return 1; }
    std::uint32_t Rate() const override { return kRate; }
    std::uint32_t Bits() const override { return 16; }
    bool Seekable() const override { return seekable; }
    std::optional<std::uint64_t> PlayableFrames() const override { return stated; }
    bool MoreAfterPlayable() const override { return moreAfter; }
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override {
        const std::uint64_t frames = std::min<std::uint64_t>(n / 2, dataFrames - at_);
        if (frames == 0 && failAtEnd) failAtEnd();
        for (std::uint64_t i = 0; i < frames; ++i) {
            const auto sample = static_cast<std::uint16_t>(at_ + i);
            out[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
        at_ += frames;
        return static_cast<std::size_t>(frames * 2);
    }
    bool EndedShort() const override { return endsShort; }
    bool SeekFrame(std::uint64_t frame) override {
        if (!seekable || frame > dataFrames) return false;
        at_ = frame;
        return true;
    }
    bool Restart() override {
        ++restarts;
        at_ = 0;
        return true;
    }

private:
    std::uint64_t at_ = 0;
};

class Stream final : public dmkit::DecodedStream {
public:
    Stream(dmkit::StreamSettings& s, std::atomic<std::int32_t>& lastError) : DecodedStream(s, lastError) {}
    using DecodedStream::Start;
};

struct Played {
    std::uint64_t frames = 0;
    std::uint16_t first = 0;  // the first sample played
};

Played PlayOut(Stream& stream) {
    Played played;
    std::vector<std::uint8_t> block(256);
    while (const std::uint32_t n = stream.NextBlockSize(static_cast<std::uint32_t>(block.size()))) {
        const std::uint32_t got = stream.Read(block.data(), n);
        if (played.frames == 0 && got >= 2) played.first = static_cast<std::uint16_t>(block[0] | block[1] << 8);
        played.frames += got / 2;
        if (got < n) break;
    }
    return played;
}

class DecodedStreamTest : public ::testing::Test {
protected:
    dmkit::StreamSettings settings;
    std::atomic<std::int32_t> lastError{errNone};
    ScriptedDecoder decoder;
    Stream stream{settings, lastError};
};

struct EndCase {
    const char* name;
    std::uint64_t dataFrames;
    std::optional<std::uint64_t> stated;
    bool seekable;
    bool endsShort;
    bool moreAfter;
    std::uint64_t playedFrames;
    std::optional<std::uint32_t> durationMs;  // nothing: still unknown
    std::int32_t lastError;
};

TEST_F(DecodedStreamTest, PlaybackEndsWhereTheDataOrTheLengthEnds) {
    const EndCase cases[] = {
        {"stated length reached", 500, 500, true, false, false, 500, 500, errNone},
        {"data past the stated length is not played", 700, 500, true, false, false, 500, 500, errNone},
        {"undeliverable data after the length", 700, 500, true, false, true, 500, 500, errInput},
        {"data cut before the stated length", 300, 500, true, true, false, 300, 300, errInput},
        {"front to back, length learnt at the end", 400, std::nullopt, false, false, false, 400, 400, errNone},
        {"seekable without a stated length learns it too", 400, std::nullopt, true, false, false, 400, 400,
         errNone},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        dmkit::StreamSettings s;
        std::atomic<std::int32_t> error{errNone};
        ScriptedDecoder d;
        d.dataFrames = c.dataFrames;
        d.stated = c.stated;
        d.seekable = c.seekable;
        d.endsShort = c.endsShort;
        d.moreAfter = c.moreAfter;
        Stream st(s, error);
        st.Start(d);
        EXPECT_EQ(s.CanSetPos, c.seekable);
        EXPECT_EQ(PlayOut(st).frames, c.playedFrames);
        if (c.durationMs) {
            EXPECT_EQ(st.DurationMs(), *c.durationMs);
        } else {
            EXPECT_THROW(st.DurationMs(), dmkit::LengthUnknown);
        }
        EXPECT_EQ(error.load(), c.lastError);
    }
}

// A decoder that throws (an input written for the kit) ends the data where it
// threw: the playback ends with the code thrown, and the length is the time reached.
TEST_F(DecodedStreamTest, DecoderThatThrowsEndsTheDataShortWithItsCode) {
    struct ThrowCase {
        const char* name;
        std::function<void()> fail;
        bool seekForward;  // reach the failure by a front-to-back seek rather than by reading
        std::int32_t lastError;
    };
    const ThrowCase cases[] = {
        {"module error", [] { throw dmkit::ModuleError(errNoCallback, "read refused"); }, false, errNoCallback},
        {"out of memory", [] { throw std::bad_alloc(); }, false, errNoMemory},
        {"anything else", [] { throw std::runtime_error("damaged"); }, false, errInput},
        {"while skipping forward", [] { throw std::runtime_error("damaged"); }, true, errInput},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        dmkit::StreamSettings s;
        std::atomic<std::int32_t> error{errNone};
        ScriptedDecoder d;
        d.dataFrames = 300;
        d.stated = 500;
        d.seekable = !c.seekForward;
        d.failAtEnd = c.fail;
        Stream st(s, error);
        st.Start(d);
        if (c.seekForward) {
            st.SeekMs(400);  // the move to a start limit past the failure
        } else {
            EXPECT_EQ(PlayOut(st).frames, 300u);
        }
        EXPECT_EQ(st.DurationMs(), 300u);
        EXPECT_EQ(error.load(), c.lastError);
    }
}

TEST_F(DecodedStreamTest, StoresTheDecodersFormat) {
    decoder.dataFrames = 10;
    stream.Start(decoder);
    EXPECT_EQ(settings.Channels, 1u);
    EXPECT_EQ(settings.SampleRate, kRate);
    EXPECT_EQ(settings.Bits, 16u);
    EXPECT_EQ(settings.FormatTag, 1u);
}

TEST_F(DecodedStreamTest, SeeksBackBeforeTheLengthIsKnownWhenTheDecoderCanSeek) {
    decoder.dataFrames = 1000;
    stream.Start(decoder);
    ASSERT_TRUE(stream.SeekMs(600));
    std::vector<std::uint8_t> block(200);
    ASSERT_EQ(stream.Read(block.data(), stream.NextBlockSize(200)), 200u);
    ASSERT_TRUE(stream.SeekMs(100));
    EXPECT_EQ(stream.PositionMs(), 100u);
    EXPECT_EQ(PlayOut(stream).first, 100u);
}

TEST_F(DecodedStreamTest, FrontToBackSeeksMoveForwardOnly) {
    decoder.dataFrames = 1000;
    decoder.seekable = false;
    stream.Start(decoder);
    ASSERT_TRUE(stream.SeekMs(300));
    EXPECT_FALSE(stream.SeekMs(100));
    EXPECT_EQ(PlayOut(stream).first, 300u);
}

TEST_F(DecodedStreamTest, PastTheEndAtThePlaybacksStartLandsOnTheEnd) {
    decoder.dataFrames = 500;
    decoder.stated = 500;
    stream.Start(decoder);
    EXPECT_TRUE(stream.SeekMs(900));
    EXPECT_EQ(stream.NextBlockSize(256), 0u);
    EXPECT_EQ(lastError.load(), errNone);
}

TEST_F(DecodedStreamTest, EndLimitCutsAtItsFrame) {
    decoder.dataFrames = 500;
    decoder.stated = 500;
    settings.EndLimit.store(123);
    stream.Start(decoder);
    EXPECT_EQ(PlayOut(stream).frames, 123u);
}

TEST_F(DecodedStreamTest, RewindRestartsTheDecoderForTheNextPlayback) {
    decoder.dataFrames = 300;
    decoder.stated = 300;
    stream.Start(decoder);
    ASSERT_EQ(PlayOut(stream).frames, 300u);
    settings.Position.store(300);
    stream.Rewind();
    EXPECT_EQ(decoder.restarts, 1);
    EXPECT_EQ(settings.Position.load(), 0u);
    const Played again = PlayOut(stream);
    EXPECT_EQ(again.frames, 300u);
    EXPECT_EQ(again.first, 0u);
}

}  // namespace

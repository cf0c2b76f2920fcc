// The looping buffer output inside the driver, over the paced buffer (no
// device; what it played is in its record, and it fails on demand): the feed
// period, the staging buffer's room, the drain, a tick that fails, a close
// while ticks run, monitoring, and the volume.
#include <thread>

#include "driver_fixture.h"
#include "heard_frames.h"
#include "sound_buffer_output.h"
#include "sound_buffer_paced.h"
#include "sound_buffer_volume.h"
#include "wav_file.h"

namespace soundbuffer_test {
namespace {

using namespace std::chrono_literals;
using outdrv_test::Bytes;
using platform::PacedSoundBufferRecord;

constexpr std::uint32_t kBlock = 16384;

class Feed : public outdrv_test::DriverTest {
protected:
    void SetUp() override {
        UseNewRecord();
        settings.OutputMode = omDirectSound;
        settings.Window = &settings;
    }
    // The buffers opened from now on keep their record here.
    void UseNewRecord() {
        record = std::make_shared<PacedSoundBufferRecord>();
        platform::SetSoundBufferMaker([r = record](const platform::PcmFormat& f, std::uint32_t size) {
            return platform::MakePacedSoundBuffer(f, size, r);
        });
    }
    void TearDown() override { platform::SetSoundBufferMaker(nullptr); }

    void Write(const Bytes& block) { driver.WriteOutput(block.data(), static_cast<std::uint32_t>(block.size())); }
    std::uint32_t PositionReads() const {
        std::lock_guard lock(record->mutex);
        return record->positionReads;
    }

    // Until the feed has read the play position count times (no sleep: the
    // ticks run meanwhile on their own thread).
    void AwaitPositionReads(std::uint32_t count) const {
        while (PositionReads() < count) std::this_thread::yield();
    }

    std::shared_ptr<PacedSoundBufferRecord> record;
};

TEST(FeedPeriod, TheFormulaWhereItFitsHalfTheBufferCappedThereAndNeverBelowTheMinimum) {
    struct Case {
        const char* name;
        std::uint32_t bits, channels, rate;
        std::int32_t count, size;
        std::int64_t ms;
    };
    const Case cases[] = {
        {"16-bit stereo, defaults: a buffer of 743 ms", 16, 2, 44100, 8, 16384, 371},
        {"8-bit stereo", 8, 2, 44100, 8, 16384, 185},
        {"24-bit stereo: 557 ms by the formula, buffer 495 ms", 24, 2, 44100, 8, 16384, 247},
        {"32-bit stereo: 743 ms by the formula, buffer 371 ms", 32, 2, 44100, 8, 16384, 185},
        {"one 16-bit stereo block: buffer 92 ms", 16, 2, 44100, 1, 16384, 46},
        {"8-bit mono blocks of 64 bytes: 1 ms by the formula", 8, 1, 44100, 256, 64, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dmkit::StreamSettings s;
        s.Bits = c.bits;
        s.Channels = c.channels;
        s.SampleRate = c.rate;
        s.BufferCount = c.count;
        s.BufferSize = c.size;
        EXPECT_EQ(outdrv::FeedPeriod(s).count(), c.ms);
    }
}

// The staging buffer is never filled completely: seven default blocks go in
// at once, the eighth waits for the first tick to take bytes out. All eight
// are heard after one buffer of silence.
TEST_F(Feed, SevenBlocksFitTheEighthWaitsForATick) {
    const Bytes pcm = testing_support::PatternBytes(8 * kBlock, 51);
    driver.OpenOutput();
    for (std::uint32_t i = 0; i < 7; ++i) driver.WriteOutput(pcm.data() + i * kBlock, kBlock);
    EXPECT_EQ(PositionReads(), 0u) << "a tick ran before the first feed period";
    driver.WriteOutput(pcm.data() + 7 * kBlock, kBlock);
    EXPECT_GE(PositionReads(), 1u) << "the eighth block went in before any tick";
    driver.DrainOutput();
    driver.CloseOutput();
    EXPECT_EQ(lastError.load(), errNone);

    const Bytes played = record->Played();
    const std::size_t lead = 8 * kBlock;
    ASSERT_GE(played.size(), lead + pcm.size());
    EXPECT_TRUE(std::all_of(played.begin(), played.begin() + lead, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin() + lead));
    EXPECT_TRUE(std::all_of(played.begin() + lead + pcm.size(), played.end(), [](std::uint8_t b) { return b == 0; }));
}

// The last stream bytes are heard one buffer after the tick that copied
// them. The drain ends at the first tick whose play position shows them
// heard: that tick stops the buffer and writes nothing more, where a tick
// that still fed silence would keep the playback one feed period longer.
TEST_F(Feed, TheDrainEndsAtTheTickThatFindsTheStreamHeard) {
    using Call = PacedSoundBufferRecord::Call;
    settings.SampleRate = 11025;  // a buffer of 371 ms, a feed period of 185 ms
    settings.BufferCount = 8;
    settings.BufferSize = 2048;
    const Bytes pcm = testing_support::PatternBytes(3 * 4096, 55);
    Play({Bytes(pcm.begin(), pcm.begin() + 4096), Bytes(pcm.begin() + 4096, pcm.begin() + 8192),
          Bytes(pcm.begin() + 8192, pcm.end())});
    EXPECT_EQ(lastError.load(), errNone);

    const std::size_t lead = 8 * 2048;
    const Bytes played = record->Played();
    ASSERT_GE(played.size(), lead + pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin() + lead));
    const auto calls = record->Calls();
    const auto heard = std::find_if(calls.begin(), calls.end(), [&](const PacedSoundBufferRecord::Logged& c) {
        return c.call == Call::PositionRead && c.played >= lead + pcm.size();
    });
    ASSERT_NE(heard, calls.end()) << "no tick found the stream heard";
    ASSERT_NE(heard + 1, calls.end());
    EXPECT_EQ(heard[1].call, Call::Stop) << "a tick fed the buffer after the stream had been heard";
    EXPECT_EQ(calls.back().call, Call::Stop);
}

// A block of 24-bit stereo ends inside a frame; when the stream then runs
// dry (a pause, a slow input), the ticks feed silence and must not split
// that frame: the part of it waits for the rest, and every later frame is
// heard whole.
TEST_F(Feed, WhenTheStreamRunsDryThePartFrameWaitsForTheRest) {
    settings.Bits = 24;
    settings.SampleRate = 11025;  // a buffer of 495 ms, a feed period of 247 ms
    settings.BufferSize = 4096;
    const Bytes pcm = Without(0x00, testing_support::PatternBytes(3 * 4096, 56));
    driver.OpenOutput();
    driver.WriteOutput(pcm.data(), 4096);
    AwaitPositionReads(2);  // the first tick took the block and fed silence after it
    driver.WriteOutput(pcm.data() + 4096, 4096);
    driver.WriteOutput(pcm.data() + 8192, 4096);
    driver.DrainOutput();
    driver.CloseOutput();
    EXPECT_EQ(lastError.load(), errNone);
    EXPECT_TRUE(WithoutSilentFrames(record->Played(), 6, 0x00) == pcm) << "frames lost, changed or split";
}

TEST_F(Feed, NothingWrittenDrainsAtOnceAndNeverPlays) {
    driver.OpenOutput();
    driver.DrainOutput();
    driver.CloseOutput();
    std::lock_guard lock(record->mutex);
    EXPECT_TRUE(record->released);
    EXPECT_EQ(record->positionReads, 0u);
    EXPECT_TRUE(record->played.empty());
}

// A tick that cannot read the play position or lock the buffer stops the
// feed; the playback thread, waiting for room or for the drain, gets
// errOutput instead of waiting for ever.
TEST_F(Feed, AFailedTickEndsTheWaitsWithOutputError) {
    struct Case {
        const char* name;
        bool lockFails;     // else reading the play position fails
        bool whileWriting;  // the eighth block waits for room; else two blocks, then the drain
    };
    const Case cases[] = {
        {"position, waiting for room", false, true},
        {"lock, waiting for room", true, true},
        {"position, draining", false, false},
        {"lock, draining", true, false},
    };
    const Bytes block = testing_support::PatternBytes(kBlock, 52);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseNewRecord();
        lastError.store(errNone);
        driver.OpenOutput();
        const auto failFromNextTick = [&] {
            std::lock_guard lock(record->mutex);
            if (c.lockFails) {
                record->failLockFrom = record->locks + 1;
            } else {
                record->failPositionReadFrom = record->positionReads + 1;
            }
        };
        std::int32_t writeCode = errNone;
        std::int32_t drainCode = errNone;
        if (c.whileWriting) {
            failFromNextTick();
            for (int i = 0; i < 8 && writeCode == errNone; ++i) writeCode = ThrownCode([&] { Write(block); });
        } else {
            Write(block);
            Write(block);
            failFromNextTick();
            drainCode = ThrownCode([&] { driver.DrainOutput(); });
        }
        driver.CloseOutput();
        EXPECT_EQ(writeCode, c.whileWriting ? errOutput : errNone);
        EXPECT_EQ(drainCode, c.whileWriting ? errNone : errOutput);
        EXPECT_EQ(lastError.load(), errOutput);
    }
}

// The ticks run every 10 ms here; a close at any moment waits for a running
// tick and leaves none armed, so nothing it uses is touched after it is gone
// (the sanitizers watch).
TEST_F(Feed, CloseWhileTicksRunLeavesNoneBehind) {
    settings.Bits = 8;
    settings.Channels = 1;
    settings.BufferCount = 256;
    settings.BufferSize = 64;
    const Bytes block = testing_support::PatternBytes(4096, 53);
    for (int round = 0; round < 20; ++round) {
        driver.OpenOutput();
        Write(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7 * 5));
        driver.CloseOutput();
        std::lock_guard lock(record->mutex);
        EXPECT_TRUE(record->released);
        record->released = false;
    }
    EXPECT_EQ(lastError.load(), errNone);
}

TEST_F(Feed, MonitoringSeesTheNoticesButNoBlocks) {
    AttachHost();
    settings.UseOutCB.store(true);
    driver.OpenOutput();
    Write(testing_support::PatternBytes(4096, 54));
    driver.CloseOutput();
    EXPECT_EQ(host.Kinds(), (std::vector<outdrv_test::HostEvent::Kind>{outdrv_test::HostEvent::Start,
                                                                        outdrv_test::HostEvent::End}));
}

TEST(SoundBufferVolumeCurve, FullLevelIsNoAttenuationAndEveryLevelComesBackToItsStep) {
    EXPECT_EQ(outdrv::AttenuationOfLevel(0xFFFF), 0);
    EXPECT_EQ(outdrv::AttenuationOfLevel(0x7FFF), -602);  // half the amplitude: 6.02 dB
    EXPECT_EQ(outdrv::AttenuationOfLevel(0), -9633);
    EXPECT_EQ(outdrv::LevelOfAttenuation(0), 0xFFFF);
    EXPECT_EQ(outdrv::LevelOfAttenuation(platform::kSilentAttenuation), 0);
    for (std::uint32_t level = 0; level <= 0xFFFF; ++level) {
        const std::int32_t step = outdrv::AttenuationOfLevel(static_cast<std::uint16_t>(level));
        ASSERT_EQ(outdrv::AttenuationOfLevel(outdrv::LevelOfAttenuation(step)), step) << level;
    }
}

// The volume belongs to the open buffer: refused with errWrongMode before a
// playback opens one and after it is closed, read back on the curve while it
// is open, and heard in the samples. Left and right are one level.
TEST_F(Feed, VolumeIsTheOpenBuffersOwn) {
    for (const bool before : {false, true}) {
        bool leftRight = before;
        EXPECT_TRUE(driver.CanSetOutputVolume(leftRight));
        EXPECT_EQ(leftRight, before);
    }
    std::uint32_t volume = 0;
    EXPECT_FALSE(driver.SetOutputVolume(0xFFFF'FFFFu));
    EXPECT_EQ(lastError.exchange(errNone), errWrongMode);
    EXPECT_FALSE(driver.GetOutputVolume(volume));
    EXPECT_EQ(lastError.exchange(errNone), errWrongMode);

    driver.OpenOutput();
    ASSERT_TRUE(driver.SetOutputVolume(0x7FFF'FFFFu));  // the right level counts
    ASSERT_TRUE(driver.GetOutputVolume(volume));
    EXPECT_EQ(volume >> 16, volume & 0xFFFF);
    EXPECT_EQ(outdrv::AttenuationOfLevel(static_cast<std::uint16_t>(volume)), outdrv::AttenuationOfLevel(0x7FFF));
    Bytes block;  // 16-bit samples of 2000, both channels
    for (int i = 0; i < 8192; ++i) testing_support::PutLe16(block, 2000);
    Write(block);
    driver.DrainOutput();
    driver.CloseOutput();
    EXPECT_EQ(lastError.load(), errNone);
    EXPECT_FALSE(driver.SetOutputVolume(0xFFFF'FFFFu));
    EXPECT_EQ(lastError.exchange(errNone), errWrongMode);

    const Bytes played = record->Played();
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(testing_support::Le16At(played, i));
        if (sample == 0) continue;
        ++loud;
        ASSERT_NEAR(sample, 1000, 1) << "at byte " << i;
    }
    EXPECT_EQ(loud, block.size() / 2);
}

}  // namespace
}  // namespace soundbuffer_test

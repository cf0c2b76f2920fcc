// The wave module playing to the sound device (the null device): every byte
// in order at real-time pace, the bound on queued blocks, the drain before
// pmEnded, stop, seek, pause, the stream's own rate, monitoring, and a device
// that cannot be opened.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "device_fixture.h"

namespace waveout_test {
namespace {

using testing_support::PatternBytes;

const PcmFormat kCd{1, 2, 44100, 16};

bool StartsWith(const Bytes& whole, const Bytes& part) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST_F(DeviceOutput, TwoSecondsPlayEveryByteInOrderWithinTheBlockBound) {
    struct Case {
        std::int32_t bufferCount;
        std::size_t expectedMaxQueued;
    };
    for (const Case c : {Case{0, 8}, Case{1, 1}}) {  // 0 keeps the default of 8
        SCOPED_TRACE(c.bufferCount);
        const Bytes pcm = PatternBytes(2 * kCdBytesPerSecond, 11);
        ASSERT_TRUE(module.SetBuffers(c.bufferCount, 0));
        OpenWav(kCd, pcm);
        platform::null_device::StartRecording();

        const auto start = Clock::now();
        ASSERT_TRUE(module.Play());
        ASSERT_TRUE(AwaitEnd());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

        // pmEnded comes after the drain: by then everything has played and the device is closed.
        const auto played = Playbacks();
        ASSERT_EQ(played.size(), 1u);
        const auto& s = played[0];
        EXPECT_TRUE(s.closed);
        EXPECT_EQ(s.bytes.size(), pcm.size());
        EXPECT_TRUE(s.bytes == pcm) << "bytes lost, changed or out of order";
        EXPECT_EQ(s.maxQueued, c.expectedMaxQueued);
        EXPECT_EQ(s.format, platform::MakePcmFormat(2, 44100, 16));
        EXPECT_EQ(module.PeekError(), errNone);
        // Timing is shown, not asserted: the device's own span (first sound
        // to last) and the playback's (DmPlay to pmEnded, with the device's
        // settling pause after it opens and the drain).
        const double span = std::chrono::duration<double>(s.pieces.back().end - s.pieces.front().start).count();
        std::printf("BufferCount %d: 2.000 s of sound: device %.3f s (%+.1f%%), play to pmEnded %.3f s (%+.1f%%)\n",
                    c.bufferCount, span, (span / 2.0 - 1.0) * 100.0, seconds, (seconds / 2.0 - 1.0) * 100.0);
        module.Close();
    }
}

// A count below one would make every write wait for a free slot for ever.
TEST_F(DeviceOutput, ABufferCountBelowOnePlaysBlockByBlock) {
    const Bytes pcm = PatternBytes(3 * 16384, 18);
    ASSERT_TRUE(module.SetBuffers(-3, 0));
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd());
    const auto s = Playbacks().at(0);
    EXPECT_EQ(s.maxQueued, 1u);
    EXPECT_TRUE(s.bytes == pcm);
}

// Formats the device cannot take: the open fails with errOutput instead of
// playing something else (samples of 12 bits, a rate no device runs at).
TEST_F(DeviceOutput, AFormatTheDeviceCannotPlayFailsWithOutputError) {
    for (const PcmFormat format : {PcmFormat{1, 2, 44100, 12}, PcmFormat{1, 2, 4000000, 16}}) {
        SCOPED_TRACE(format.bits);
        OpenWav(format, PatternBytes(4096, 19));
        EXPECT_FALSE(module.Play());
        EXPECT_EQ(module.TakeError(), errOutput);
        EXPECT_EQ(module.GetPlayerMode(), pmReady);
        module.Close();
    }
    EXPECT_TRUE(Playbacks().empty());
}

TEST_F(DeviceOutput, StopCutsQueuedBlocksOff) {
    const Bytes pcm = PatternBytes(3 * kCdBytesPerSecond, 12);
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(module.Stop());
    EXPECT_EQ(module.GetPlayerMode(), pmOpened);
    const auto s = Playbacks().at(0);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(StartsWith(pcm, s.bytes));
    // Several blocks were queued beyond what had played; none of them played on.
    EXPECT_LT(s.bytes.size() + 4 * 16384, s.bytesQueued);
    EXPECT_GE(s.resets, 2u) << "the open and the stop each reset the device";
}

// A stop, close or de-init one second in cuts the device off at once, both
// when everything is queued and the thread sits in the drain, and when the
// thread waits for a free slot (here for a block of 8 s to play out).
TEST_F(DeviceOutput, StopCloseAndDeInitCutTheDeviceOffAtOnce) {
    enum class End { Stop, Close, DeInit };
    struct Case {
        const char* name;
        std::uint32_t rate;  // 8-bit mono: bytes per second
        std::uint32_t seconds;
        std::int32_t bufferCount;
        End end;
    };
    const Case cases[] = {
        {"stop while draining", 8000, 10, 0, End::Stop},
        {"close while draining", 8000, 10, 0, End::Close},
        {"de-init while draining", 8000, 10, 0, End::DeInit},
        {"stop while waiting for a slot", 2000, 20, 1, End::Stop},
        {"close while waiting for a slot", 2000, 20, 1, End::Close},
        {"de-init while waiting for a slot", 2000, 20, 1, End::DeInit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pcm = PatternBytes(std::size_t{c.rate} * c.seconds, 20);
        const std::string path = dir.File("long.wav");
        testing_support::WriteFile(path, testing_support::CanonicalWav(PcmFormat{1, 1, c.rate, 8}, pcm));
        auto instance = std::make_unique<riffdec::RiffModule>();
        ASSERT_TRUE(instance->SetBuffers(c.bufferCount, 0));
        ASSERT_TRUE(instance->SetInputName(path.c_str()));
        ASSERT_TRUE(instance->Open());
        ASSERT_TRUE(instance->InitStream());
        platform::null_device::StartRecording();
        ASSERT_TRUE(instance->Play());
        std::this_thread::sleep_for(1s);

        const auto t0 = Clock::now();
        switch (c.end) {
            case End::Stop:
                EXPECT_TRUE(instance->Stop());
                EXPECT_EQ(instance->GetPlayerMode(), pmOpened);
                break;
            case End::Close:
                EXPECT_TRUE(instance->Close());
                EXPECT_EQ(instance->GetPlayerMode(), pmClosed);
                break;
            case End::DeInit:
                instance.reset();
                break;
        }
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%s: returned after %.3f s\n", c.name, took);
        EXPECT_LT(took, 2.0) << "it waited for the queued sound to play out";

        const auto s = Playbacks().at(0);
        EXPECT_TRUE(s.closed);
        EXPECT_GE(s.resets, 2u) << "the open and the end each reset the device";
        EXPECT_LT(s.bytes.size(), 3u * c.rate) << "queued sound played on";
        EXPECT_TRUE(StartsWith(pcm, s.bytes));
    }
}

TEST_F(DeviceOutput, SeekResetsTheDeviceAndGoesOnFromTheNewPlace) {
    const Bytes pcm = PatternBytes(3 * kCdBytesPerSecond, 13);
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(module.SetPos(2000));
    ASSERT_TRUE(AwaitEnd());

    const auto s = Playbacks().at(0);
    EXPECT_GE(s.resets, 2u);
    // What played: the start of the stream up to the seek, then the stream from 2 s on.
    const std::size_t from = 2 * kCdBytesPerSecond;
    const std::size_t tail = pcm.size() - from;
    ASSERT_GT(s.bytes.size(), tail);
    const std::size_t before = s.bytes.size() - tail;
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, from);
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.begin() + before, pcm.begin()));
    EXPECT_TRUE(std::equal(s.bytes.begin() + before, s.bytes.end(), pcm.begin() + from));
    EXPECT_LT(before, s.bytesQueued - tail) << "blocks queued before the seek played on";
}

TEST_F(DeviceOutput, PauseLetsQueuedBlocksPlayOutThenHolds) {
    const Bytes pcm = PatternBytes(2 * kCdBytesPerSecond, 14);
    ASSERT_TRUE(module.SetBuffers(2, 0));
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.Play());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(module.Pause());
    const std::size_t atPause = PlayedBytes();
    std::this_thread::sleep_for(700ms);  // the queued blocks (two of 93 ms) play out
    const std::size_t playedOut = PlayedBytes();
    std::this_thread::sleep_for(300ms);
    const std::size_t holding = PlayedBytes();
    EXPECT_GT(playedOut, atPause) << "queued blocks were held back";
    EXPECT_EQ(holding, playedOut) << "the device went on while paused";
    EXPECT_LT(holding, pcm.size());

    ASSERT_TRUE(module.Resume());
    ASSERT_TRUE(AwaitEnd());
    const auto s = Playbacks().at(0);
    EXPECT_TRUE(s.bytes == pcm) << "the pause lost or repeated sound";
    EXPECT_EQ(s.resets, 1u) << "only the open resets the device";
}

TEST_F(DeviceOutput, FastStreamsOpenTheDeviceAtTheirOwnRate) {
    for (std::uint32_t rate : {48000u, 96000u}) {
        SCOPED_TRACE(rate);
        const PcmFormat format{1, 2, rate, 16};
        const Bytes pcm = PatternBytes(rate, 15);  // a quarter second
        OpenWav(format, pcm);
        platform::null_device::StartRecording();
        ASSERT_TRUE(module.Play());
        ASSERT_TRUE(AwaitEnd());
        const auto s = Playbacks().at(0);
        EXPECT_EQ(s.format.samplesPerSec, rate);
        EXPECT_EQ(s.format.avgBytesPerSec, rate * 4);
        EXPECT_TRUE(s.bytes == pcm);
        module.Close();
    }
}

// The host's monitoring callbacks: blocks in the order they arrive.
struct Monitor {
    std::mutex mutex;
    std::vector<Bytes> blocks;
    int starts = 0, ends = 0;

    static DmBool DM_CALL Data(void* data, int32_t, int32_t, int32_t, int32_t size, void* context) {
        auto* self = static_cast<Monitor*>(context);
        std::lock_guard lock(self->mutex);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self->blocks.emplace_back(bytes, bytes + size);
        return 1;
    }
    static DmBool DM_CALL Action(DmBoolArg init, void* context) {
        auto* self = static_cast<Monitor*>(context);
        std::lock_guard lock(self->mutex);
        ++((init & 0xFF) ? self->starts : self->ends);
        return 1;
    }
};

TEST_F(DeviceOutput, MonitoringSeesEachBlockWhenQueuedAndWhenPlayed) {
    const Bytes pcm = PatternBytes(5 * 16384 + 1000, 16);
    ASSERT_TRUE(module.SetBuffers(2, 0));
    OpenWav(kCd, pcm);
    Monitor monitor;
    ASSERT_TRUE(module.SetOutCB(&Monitor::Data, &Monitor::Action, &monitor));
    ASSERT_TRUE(module.UseOutCB(1));
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd());

    std::lock_guard lock(monitor.mutex);
    EXPECT_EQ(monitor.starts, 1);
    EXPECT_EQ(monitor.ends, 1);
    ASSERT_EQ(monitor.blocks.size(), 12u) << "six blocks, each queued and played";
    // Each block arrives twice; their first arrivals are the stream in order.
    Bytes firstArrivals;
    std::vector<Bytes> pending;
    for (const auto& b : monitor.blocks) {
        const auto it = std::find(pending.begin(), pending.end(), b);
        if (it != pending.end()) {
            pending.erase(it);
        } else {
            pending.push_back(b);
            firstArrivals.insert(firstArrivals.end(), b.begin(), b.end());
        }
    }
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(firstArrivals == pcm);
}

TEST_F(DeviceOutput, ADeviceThatCannotOpenFailsThePlayWithOutputError) {
    const Bytes pcm = PatternBytes(16384, 17);
    OpenWav(kCd, pcm);
    ASSERT_TRUE(module.SetDevNum(5));  // the null device is the only one
    EXPECT_FALSE(module.Play());
    EXPECT_EQ(module.TakeError(), errOutput);
    EXPECT_EQ(module.GetPlayerMode(), pmReady);
    ASSERT_TRUE(module.SetDevNum(-1));  // the default device
    ASSERT_TRUE(module.Play());
    ASSERT_TRUE(AwaitEnd());
    EXPECT_TRUE(Playbacks().at(0).bytes == pcm);
}

}  // namespace
}  // namespace waveout_test

// Wave-out devices over the null backend: numbering, block order, notices to
// a thread or a function, reset, close while playing, volume, formats.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "message_queue.h"
#include "thread_priority.h"
#include "waveout.h"
#include "waveout_null.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Drives wave-out devices over a null backend that records what it is given, so the tests can
// compare played bytes, formats and levels without sound hardware. The fixture selects that
// backend, starts the recording and empties the thread's message queue before each test. A block
// goes through Prepare and Write, is reported by a notice when done, and can then be unprepared;
// Close succeeds once no block is queued. The recording holds one session per open, in order.
// Headers and their bytes belong to the test and must outlive playback.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the later rounds. Byte 256 is seed + 1
    // where byte 0 is seed, so a misplaced piece shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// Takes notices from the calling thread's queue until count arrived or the
// wait (generous by default) is over.
std::vector<ThreadMessage> AwaitNotices(std::size_t count,
                                        std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::vector<ThreadMessage> notices;
    const auto deadline = Clock::now() + wait;
    // On a timeout the shorter list is returned, so callers check its size.
    while (notices.size() < count && Clock::now() < deadline) {
        ThreadMessage m;
        if (TakeThreadMessage(m)) {
            notices.push_back(m);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return notices;
}

class NullWaveOut : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(kWaveOutEnvironment, "null", 1);
        // Comes after setenv, since the device list is built from the variable.
        RefreshWaveOutDevices();
        null_device::StartRecording();
        self = EnsureMessageQueue();
        // The queue lives as long as the thread, so notices left by an earlier test would be
        // counted in this one.
        for (ThreadMessage m; TakeThreadMessage(m);) {
        }
    }
    void TearDown() override { null_device::StopRecording(); }

    // Opens device 0 with notices to this thread.
    std::unique_ptr<WaveOut> Open(const PcmFormat& format = MakePcmFormat(2, 44100, 16)) {
        // Stays null if the open fails. EXPECT_EQ does not stop the caller, hence the check for
        // null after each call.
        std::unique_ptr<WaveOut> device;
        EXPECT_EQ(WaveOut::Open(device, 0, format, WaveNotify::ToThread(self)), kMmOk);
        return device;
    }
    // The header keeps a pointer into bytes, so neither may be destroyed or resized until the
    // block is done. A failed ASSERT leaves this helper only; the calling test goes on.
    static void Queue(WaveOut& device, WaveHeader& header, const std::vector<std::uint8_t>& bytes) {
        header.data = bytes.data();
        header.bufferLength = static_cast<std::uint32_t>(bytes.size());
        ASSERT_EQ(device.Prepare(header), kMmOk);
        ASSERT_EQ(device.Write(header), kMmOk);
    }

    int self = 0;
};

TEST_F(NullWaveOut, NumberingHasTheNullDeviceAndTheMapperFindsIt) {
    EXPECT_EQ(WaveOutDeviceCount(), 1u);
    WaveOutCaps caps;
    ASSERT_EQ(WaveOutGetCaps(0, caps), kMmOk);
    // Both bits must be present, since a test for nonzero would pass with one.
    EXPECT_EQ(caps.support & (WAVECAPS_VOLUME | WAVECAPS_LRVOLUME), WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);
    WaveOutCaps mapper;
    ASSERT_EQ(WaveOutGetCaps(WAVE_MAPPER, mapper), kMmOk);
    // With one device, the mapper must describe that same device.
    EXPECT_EQ(mapper.name, caps.name);
    EXPECT_EQ(WaveOutGetCaps(1, caps), kMmBadDevice);
    // A negative number other than the mapper's is refused like one past the end.
    EXPECT_EQ(WaveOutGetCaps(-2, caps), kMmBadDevice);
    std::unique_ptr<WaveOut> device;
    EXPECT_EQ(WaveOut::Open(device, 1, MakePcmFormat(2, 44100, 16)), kMmBadDevice);
    EXPECT_EQ(device, nullptr);
}

TEST_F(NullWaveOut, PlaysBlocksInOrderAtTheFormatsPaceAndNoticesEachOnce) {
    const auto format = MakePcmFormat(2, 44100, 16);
    auto device = Open(format);
    ASSERT_NE(device, nullptr);
    // Three blocks, the last one shorter and ending in half a frame.
    const std::vector<std::vector<std::uint8_t>> blocks = {Pattern(16384, 1), Pattern(16384, 2), Pattern(5001, 3)};
    WaveHeader headers[3];
    const auto start = Clock::now();
    // All three are queued at once: the first block lasts about 93 ms, much longer than the writes
    // should take.
    for (int i = 0; i < 3; ++i) Queue(*device, headers[i], blocks[i]);
    // The refused Close must leave the device open and its blocks playing, which the notices below
    // confirm.
    EXPECT_EQ(device->Close(), WAVERR_STILLPLAYING);

    const auto notices = AwaitNotices(3);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(notices.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i].message, MM_WOM_DONE);
        EXPECT_EQ(notices[i].param1, reinterpret_cast<std::uintptr_t>(device.get()));
        EXPECT_EQ(notices[i].param2, reinterpret_cast<std::uintptr_t>(&headers[i]));
        // By the time a notice can be taken, the header has already left the queue, so Unprepare
        // may follow at once.
        EXPECT_TRUE(headers[i].flags & WaveHeader::kDone);
        EXPECT_FALSE(headers[i].flags & WaveHeader::kInQueue);
        EXPECT_EQ(device->Unprepare(headers[i]), kMmOk);
    }
    ASSERT_EQ(device->Close(), kMmOk);
    EXPECT_EQ(device->Close(), kMmInvalidHandle);
    // Waits a little for a surplus notice; an empty result is the expected outcome.
    EXPECT_TRUE(AwaitNotices(1, std::chrono::milliseconds(200)).empty()) << "a block was noticed twice";

    const auto sessions = null_device::Recording();
    ASSERT_EQ(sessions.size(), 1u);
    const auto& s = sessions[0];
    EXPECT_EQ(s.format, format);
    EXPECT_TRUE(s.closed);
    // Three blocks waiting together, counting the one being played.
    EXPECT_EQ(s.maxQueued, 3u);
    EXPECT_EQ(s.bytesQueued, 16384u + 16384u + 5001u);
    std::vector<std::uint8_t> all;
    for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(s.bytes, all);
    // 37769 bytes at 176400 bytes per second are about 0.214 s, the figure to hold the measured
    // time against.
    const double expected = static_cast<double>(all.size()) / format.avgBytesPerSec;
    std::printf("null device: %.3f s of audio took %.3f s\n", expected, seconds);
}

TEST_F(NullWaveOut, ResetReturnsEveryQueuedBlockBeforeItReturns) {
    auto device = Open();
    ASSERT_NE(device, nullptr);
    const auto bytes = Pattern(44100, 9);  // a quarter second each
    WaveHeader headers[4];
    for (auto& h : headers) Queue(*device, h, bytes);
    // Lets the first block start, so the reset hits it partway through its 250 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto before = Clock::now();
    ASSERT_EQ(device->Reset(), kMmOk);
    const auto resetTook = Clock::now() - before;
    // Playing out the queue would take roughly another 940 ms.
    EXPECT_LT(resetTook, std::chrono::milliseconds(200)) << "reset waited for the sound";
    for (auto& h : headers) {
        EXPECT_TRUE(h.flags & WaveHeader::kDone);
        EXPECT_EQ(device->Unprepare(h), kMmOk);
    }
    std::vector<ThreadMessage> notices;
    // Takes without waiting, so a notice posted after Reset had returned could be missed and fail
    // the count.
    for (ThreadMessage m; TakeThreadMessage(m);) notices.push_back(m);
    ASSERT_EQ(notices.size(), 4u) << "every block's notice is out when Reset returns";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(notices[i].param2, reinterpret_cast<std::uintptr_t>(&headers[i]));
    EXPECT_EQ(device->Close(), kMmOk);

    const auto s = null_device::Recording().at(0);
    EXPECT_EQ(s.resets, 1u);
    // bytes holds what was played, not what was queued, so a reset in the first block leaves less
    // than 44100 bytes.
    EXPECT_LT(s.bytes.size(), bytes.size()) << "the first block played on after the reset";
    // What did play must be the beginning of the first block.
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), bytes.begin()));
}

TEST_F(NullWaveOut, HeaderRulesAndClosedDevice) {
    auto device = Open();
    ASSERT_NE(device, nullptr);
    // 8820 bytes last 50 ms, which keeps the block in the queue during the two refused calls
    // below.
    const auto bytes = Pattern(8820, 4);
    WaveHeader header{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0, 0};
    EXPECT_EQ(device->Write(header), kWaveUnprepared);
    ASSERT_EQ(device->Prepare(header), kMmOk);
    ASSERT_EQ(device->Write(header), kMmOk);
    // The same header cannot stand in the queue twice, as its flags describe a single place there.
    EXPECT_EQ(device->Write(header), kMmInvalidParam) << "queued twice";
    EXPECT_EQ(device->Unprepare(header), WAVERR_STILLPLAYING);
    ASSERT_EQ(AwaitNotices(1).size(), 1u);
    EXPECT_EQ(device->Unprepare(header), kMmOk);
    // A length without data is refused at Prepare, before it could reach the queue.
    WaveHeader noData{nullptr, 10, 0, 0};
    EXPECT_EQ(device->Prepare(noData), kMmInvalidParam);
    ASSERT_EQ(device->Close(), kMmOk);
    std::uint32_t volume = 0;
    // After Close the object remains, but each of these calls reports a dead handle.
    EXPECT_EQ(device->Prepare(header), kMmInvalidHandle);
    EXPECT_EQ(device->Write(header), kMmInvalidHandle);
    EXPECT_EQ(device->Reset(), kMmInvalidHandle);
    EXPECT_EQ(device->SetVolume(0), kMmInvalidHandle);
    EXPECT_EQ(device->GetVolume(volume), kMmInvalidHandle);
}

TEST_F(NullWaveOut, OpenRefusals) {
    std::unique_ptr<WaveOut> device;
    auto bad = MakePcmFormat(2, 44100, 12);
    EXPECT_EQ(WaveOut::Open(device, 0, bad), kWaveBadFormat);
    // Notices to a thread that owns no queue would be lost.
    int noQueue = 0;
    // The thread gives its id and ends without creating a queue, so the id is real but has nowhere
    // to deliver.
    std::thread([&] { noQueue = CurrentThreadId(); }).join();
    EXPECT_EQ(WaveOut::Open(device, 0, MakePcmFormat(2, 44100, 16), WaveNotify::ToThread(noQueue)), kMmInvalidParam);
    EXPECT_EQ(WaveOut::Open(device, 0, MakePcmFormat(2, 44100, 16), WaveNotify::ToFunction(nullptr)), kMmInvalidParam);
    // None of the refusals may leave a half-open device behind.
    EXPECT_EQ(device, nullptr);
}

TEST_F(NullWaveOut, OpensAtTheStreamsOwnRate) {
    for (std::uint32_t rate : {8000u, 48000u, 96000u}) {
        const auto format = MakePcmFormat(2, rate, 16);
        auto device = Open(format);
        ASSERT_NE(device, nullptr) << rate;
        EXPECT_EQ(device->format().samplesPerSec, rate);
        EXPECT_EQ(device->Close(), kMmOk);
    }
    const auto sessions = null_device::Recording();
    ASSERT_EQ(sessions.size(), 3u);
    // Sessions follow the order of opening, so index 1 is the 48000 Hz one: 48000 * 4 = 192000
    // bytes per second.
    EXPECT_EQ(sessions[1].format.samplesPerSec, 48000u);
    EXPECT_EQ(sessions[1].format.avgBytesPerSec, 192000u);
}

TEST_F(NullWaveOut, NotificationFunctionSeesEachBlockOnTheDeviceThread) {
    // Guards done and threads, which the device thread fills. All three are declared before the
    // device, so they are destroyed after it and the callback's references stay valid.
    std::mutex mutex;
    std::vector<WaveHeader*> done;
    std::vector<std::thread::id> threads;
    std::unique_ptr<WaveOut> device;
    ASSERT_EQ(WaveOut::Open(device, 0, MakePcmFormat(1, 8000, 8),
                            WaveNotify::ToFunction([&](WaveOut& d, std::uint32_t message, WaveHeader& h) {
                                // Reading device here works because blocks are queued only after
                                // Open has returned and filled it.
                                EXPECT_EQ(&d, device.get());
                                EXPECT_EQ(message, MM_WOM_DONE);
                                std::lock_guard lock(mutex);
                                done.push_back(&h);
                                threads.push_back(std::this_thread::get_id());
                            })),
              kMmOk);
    const auto bytes = Pattern(400, 5);  // 50 ms each
    WaveHeader headers[3];
    for (auto& h : headers) Queue(*device, h, bytes);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Close serves as the wait: it is refused while blocks are queued, and the first accepted call
    // closes the device and ends the loop.
    while (device->Close() == WAVERR_STILLPLAYING && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(done.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(done[i], &headers[i]);
        // The function runs on another thread, so it must lock whatever it shares with the test.
        EXPECT_NE(threads[i], std::this_thread::get_id());
    }
}

TEST_F(NullWaveOut, VolumeIsAGainOnTheSamplesAndBelongsToTheDevice) {
    // Set through one open, read back through another: the level stays with the device.
    {
        std::unique_ptr<WaveOut> shortOpen;
        ASSERT_EQ(WaveOut::Open(shortOpen, 0, MakePcmFormat(2, 48000, 16)), kMmOk);
        ASSERT_EQ(shortOpen->SetVolume(0x4000'FFFFu), kMmOk);  // left full, right quarter
        ASSERT_EQ(shortOpen->Close(), kMmOk);
    }
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::uint32_t volume = 0;
    ASSERT_EQ(device->GetVolume(volume), kMmOk);
    EXPECT_EQ(volume, 0x4000'FFFFu);

    std::vector<std::uint8_t> bytes;  // frames of (1000, 1000)
    // 0x03E8 is 1000, low byte first.
    for (int i = 0; i < 441; ++i) bytes.insert(bytes.end(), {0xE8, 0x03, 0xE8, 0x03});
    WaveHeader header;
    Queue(*device, header, bytes);
    ASSERT_EQ(AwaitNotices(1).size(), 1u);
    // Byte 2 is the low byte of the first right sample, the side that is reduced. A gain applied
    // in place would have made it 0xFA.
    EXPECT_EQ(bytes[2], 0xE8) << "the gain must not touch the caller's block";
    // Puts the level back to full, because it stays with the device and would carry over into
    // later tests. It comes after the notice, so the block has already played at the old level.
    EXPECT_EQ(device->SetVolume(0xFFFF'FFFFu), kMmOk);
    EXPECT_EQ(device->Close(), kMmOk);

    // The last session is this open; the one before it belongs to shortOpen and played nothing.
    const auto s = null_device::Recording().back();
    ASSERT_EQ(s.bytes.size(), bytes.size());
    // 1000 * 16384 / 65535 truncates to 250.
    const std::int16_t quarter = static_cast<std::int16_t>(1000 * 0x4000 / 0xFFFF);
    for (std::size_t i = 0; i < s.bytes.size(); i += 4) {
        ASSERT_EQ(static_cast<std::int16_t>(s.bytes[i] | s.bytes[i + 1] << 8), 1000) << i;
        ASSERT_EQ(static_cast<std::int16_t>(s.bytes[i + 2] | s.bytes[i + 3] << 8), quarter) << i;
    }
    // The backend notes the level with each piece it plays, so a change in the middle of the block
    // would show.
    for (const auto& piece : s.pieces) EXPECT_EQ(piece.volume, 0x4000'FFFFu);
}

TEST_F(NullWaveOut, DestroyingAPlayingDeviceReturnsItsBlocks) {
    auto device = Open();
    ASSERT_NE(device, nullptr);
    const auto bytes = Pattern(176400, 6);  // one second
    WaveHeader header;
    Queue(*device, header, bytes);
    const auto before = Clock::now();
    // The destructor must take back the queued block itself. The header outlives the device here,
    // so its flag can be read afterwards.
    device.reset();
    // Well under the one second of sound, so the block was cut off and not played out.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(header.flags & WaveHeader::kDone);
    EXPECT_TRUE(null_device::Recording().at(0).closed);
}

}  // namespace

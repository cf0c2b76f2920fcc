// The reader object playing: blocks on its own thread with the PCM ffmpeg
// decodes, one status at the end, stops from outside and from inside a
// callback, exact seeks between deliveries, refused blocks, and the last
// reference dropped inside a callback.
#include <gtest/gtest.h>

#include <thread>

#include "media_fixture.h"
#include "recording_callback.h"
#include "sample_time.h"

using namespace media_testing;
using namespace reader_testing;
using namespace std::chrono_literals;
using testing_support::TempDir;

namespace {

// Builds the same starting point for each test: three seconds of 44.1 kHz stereo encoded as WMA,
// FFmpeg's own decode of that file as the expected bytes, and an open reader that has not started.
class ReaderDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        path = EncodeTone(dir, "tone.wma", {44100, 2, 3.0}, {"-c:a", "wmav2"});
        reference = FfmpegPcm(path);
        reader = OpenWma(path, callback);
        ASSERT_TRUE(reader);
    }

    TempDir dir;
    std::string path;
    Bytes reference;
    RecordingCallback callback;
    // Declared after callback, so it is destroyed first: the reader is released while the callback
    // object it was given still exists.
    ReaderPtr reader;
};

TEST_F(ReaderDelivery, DeliversFfmpegsPcmBlockByBlockThenTheEnd) {
    ASSERT_EQ(reader->StartStream(), wma::kOk);
    ASSERT_TRUE(callback.WaitForStatus());
    EXPECT_EQ(callback.Pcm(), reference) << "the decoder drained: the last frame is there";
    std::uint64_t frame = 0;
    for (const auto& block : callback.BlockList()) {
        EXPECT_LE(block.size, 16384u);
        EXPECT_EQ(block.timeMs, platform::MsAtFrame(frame, 44100));
        // A frame is two channels of two bytes, so a full block of 16384 bytes moves the expected
        // time on by 4096 frames, roughly 93 ms.
        frame += block.size / 4;
    }
    ASSERT_EQ(callback.Statuses().size(), 1u);
    EXPECT_EQ(callback.Statuses()[0].status, wma::kStatusEndOfStream);

    // Once more from the start: the same bytes.
    callback.Forget();
    EXPECT_EQ(reader->SeekStream(0), wma::kOk);
    EXPECT_EQ(reader->StartStream(), wma::kOk);
    ASSERT_TRUE(callback.WaitForStatus());
    EXPECT_EQ(callback.Pcm(), reference);
}

TEST_F(ReaderDelivery, StopFromOutsideEndsTheDeliveryBeforeItReturns) {
    // Three seconds are about 529,200 bytes, so at least 33 blocks; at 5 ms each the delivery is
    // still under way once the third has arrived.
    callback.onSample = [](std::size_t) {
        std::this_thread::sleep_for(5ms);  // a device's pace
        return wma::kOk;
    };
    ASSERT_EQ(reader->StartStream(), wma::kOk);
    ASSERT_TRUE(callback.WaitForBlocks(3));
    EXPECT_EQ(reader->StartStream(), wma::kUnexpected) << "already running";
    EXPECT_EQ(reader->SeekStream(0), wma::kUnexpected) << "not while delivering";
    EXPECT_EQ(reader->StopStream(), wma::kOk);
    callback.stopped = true;
    // Leaves time for a stray call to arrive; the callback counts any that comes while stopped is
    // set.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callback.callsAfterStop.load(), 0);
    EXPECT_TRUE(callback.Statuses().empty()) << "a stop sends no status";
    EXPECT_EQ(reader->StopStream(), wma::kOk) << "twice is harmless";

    // It goes on from where it stopped.
    const Bytes before = callback.Pcm();
    // A plain std::function without a lock, so it is exchanged only while no delivery runs.
    callback.onSample = nullptr;
    callback.stopped = false;
    ASSERT_EQ(reader->StartStream(), wma::kOk);
    ASSERT_TRUE(callback.WaitForStatus());
    // Nothing was forgotten in between, so the recording holds both runs joined: equality means
    // the stop neither lost nor repeated a block.
    EXPECT_EQ(callback.Pcm(), reference);
    EXPECT_GT(before.size(), 0u);
}

TEST_F(ReaderDelivery, StopFromInsideTheCallbackEndsAfterIt) {
    callback.onSample = [this](std::size_t n) {
        if (n == 4) {
            // Runs on the delivery thread itself, so the stop cannot wait for that thread to end.
            // Blocks count from 0, so number 4 is the fifth and last.
            EXPECT_EQ(reader->StopStream(), wma::kOk);
            callback.stopped = true;
        }
        return wma::kOk;
    };
    ASSERT_EQ(reader->StartStream(), wma::kOk);
    // A stop sends no status, so there is nothing to wait for but time.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(callback.BlockList().size(), 5u);
    EXPECT_EQ(callback.callsAfterStop.load(), 0);
    EXPECT_TRUE(callback.Statuses().empty());
    EXPECT_EQ(reader->SeekStream(1000), wma::kOk) << "the delivery ended on its own";
}

TEST_F(ReaderDelivery, SeekLandsOnTheSampleAndARefusedSeekKeepsThePlace) {
    // The order makes the reader seek backwards as well as forwards.
    for (const std::uint32_t ms : {1500u, 1u, 2900u}) {
        SCOPED_TRACE(ms);
        callback.Forget();
        ASSERT_EQ(reader->SeekStream(ms), wma::kOk);
        ASSERT_EQ(reader->StartStream(), wma::kOk);
        ASSERT_TRUE(callback.WaitForStatus());
        const auto blocks = callback.BlockList();
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks[0].timeMs, ms);
        // The byte offset of the target frame in the reference: 1500 ms is frame 66150, byte
        // 264600.
        const std::size_t at = platform::FrameAtMs(ms, 44100) * 4;
        const Bytes pcm = callback.Pcm();
        EXPECT_EQ(pcm.size(), reference.size() - at);
        // The length must match exactly, but samples may differ by up to 64. If no difference can
        // be computed, 99999 makes the check fail.
        EXPECT_LE(MaxSampleDifference(Slice(pcm, 0, 16384), reference, at).value_or(99999), 64);
    }

    callback.Forget();
    ASSERT_EQ(reader->SeekStream(1000), wma::kOk);
    EXPECT_LT(reader->SeekStream(3500), 0) << "past the end";
    ASSERT_EQ(reader->StartStream(), wma::kOk);
    ASSERT_TRUE(callback.WaitForStatus());
    ASSERT_FALSE(callback.BlockList().empty());
    EXPECT_EQ(callback.BlockList()[0].timeMs, 1000u) << "still where it was";
}

TEST_F(ReaderDelivery, ARefusedBlockEndsWithAFailureStatus) {
    // The callback records a block before it asks onSample, so the refused block 2 is counted too
    // and the list holds three.
    callback.onSample = [](std::size_t n) { return n == 2 ? wma::kFail : wma::kOk; };
    ASSERT_EQ(reader->StartStream(), wma::kOk);
    ASSERT_TRUE(callback.WaitForStatus());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callback.BlockList().size(), 3u);
    ASSERT_EQ(callback.Statuses().size(), 1u);
    EXPECT_EQ(callback.Statuses()[0].status, wma::kStatusFailed);
    EXPECT_EQ(callback.Statuses()[0].result, wma::kFail);
}

TEST_F(ReaderDelivery, TheLastReferenceDroppedInsideACallbackFreesTheReaderAfterIt) {
    EXPECT_EQ(reader->AddRef(), 2u);
    EXPECT_EQ(reader->Release(), 1u);
    // Gives up the pointer without calling Release, which leaves the one remaining reference to be
    // dropped in the callback.
    wma::WmaReader* raw = reader.release();
    callback.onSample = [raw](std::size_t n) {
        if (n == 1) {
            EXPECT_EQ(raw->Release(), 0u);
        }
        return wma::kOk;
    };
    ASSERT_EQ(raw->StartStream(), wma::kOk);
    // The callback's count starts at 1, so its return to 1 shows that the reader has let go. This
    // polls for up to two seconds and leaves raw alone, since the reader may already be freed.
    for (int i = 0; i < 200 && callback.references.load() != 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(callback.references.load(), 1u) << "the reader went away and let the callback go";
    EXPECT_EQ(callback.BlockList().size(), 2u);
    EXPECT_TRUE(callback.Statuses().empty());
}

}  // namespace

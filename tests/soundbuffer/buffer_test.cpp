// The looping sound buffer's two backends, the wave-out device's (here the
// null device) and the paced one: the ring played round and round from the
// play position, the position standing still once stopped, the attenuation
// heard in the samples, and spans that wrap or fall outside the ring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "sound_buffer.h"
#include "sound_buffer_paced.h"
#include "sound_buffer_waveout.h"
#include "volume_gain.h"
#include "wav_file.h"
#include "waveout_null.h"

namespace soundbuffer_test {
namespace {

using namespace std::chrono_literals;
using testing_support::Bytes;
using platform::SoundBuffer;
using platform::SoundBufferSpan;

const platform::PcmFormat kCd = platform::MakePcmFormat(2, 44100, 16);

// One way of making a sound buffer, paired with the way to read back what it played, so that the
// same test body runs over each backend.
struct Backend {
    const char* name;
    std::function<std::unique_ptr<SoundBuffer>(std::uint32_t size)> make;
    std::function<Bytes()> played;  // by the last buffer made
};

class Backends : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(platform::kWaveOutEnvironment, "null", 1);
        // The refresh comes after the variable is set, so that the device list is made with the
        // null device chosen.
        platform::RefreshWaveOutDevices();
        // The tests compare exact samples, so a volume left lower by something earlier would make
        // them fail.
        platform::DeviceVolume(platform::NullDeviceInfo()).store(platform::kFullVolume);
    }
    void TearDown() override { platform::null_device::StopRecording(); }

    std::vector<Backend> All() {
        return {
            {"wave-out device",
             [](std::uint32_t size) {
                 // Recording starts before the buffer is opened, so that its playback is in the
                 // record from the first byte.
                 platform::null_device::StartRecording();
                 return platform::OpenWaveOutSoundBuffer(kCd, size);
             },
             [] {
                 const auto sessions = platform::null_device::Recording();
                 return sessions.empty() ? Bytes{} : sessions.back().bytes;
             }},
            {"paced",
             [this](std::uint32_t size) {
                 // Each buffer gets a new record, so the bytes of an earlier one cannot mix in.
                 // Both lambdas reach it through the fixture, which must outlive the list.
                 record_ = std::make_shared<platform::PacedSoundBufferRecord>();
                 return platform::MakePacedSoundBuffer(kCd, size, record_);
             },
             [this] { return record_->Played(); }},
        };
    }

    static void Fill(SoundBuffer& buffer, const Bytes& bytes) {
        // Copies one whole ring of bytes into the buffer. A lock of the full size from offset 0
        // does not wrap, so there is no second part to copy; bytes must hold at least the buffer's
        // size.
        SoundBufferSpan span;
        ASSERT_TRUE(buffer.Lock(0, buffer.size(), span));
        ASSERT_EQ(span.second, nullptr);
        std::memcpy(span.first, bytes.data(), span.firstBytes);
        ASSERT_TRUE(buffer.Unlock(span));
    }

private:
    std::shared_ptr<platform::PacedSoundBufferRecord> record_;
};

TEST_F(Backends, PlayTheRingRoundAndRoundFromThePlayPosition) {
    // At 44100 frames of 4 bytes, 200 ms is 35280 bytes. The 500 ms of play below is about two and
    // a half rounds, enough to show the wrap.
    constexpr std::uint32_t kSize = 35280;  // 200 ms
    // A multiple of the 4-byte frame, so play starts on a whole frame.
    constexpr std::uint32_t kFrom = 1000;
    const Bytes ring = testing_support::PatternBytes(kSize, 61);
    for (const auto& backend : All()) {
        SCOPED_TRACE(backend.name);
        auto buffer = backend.make(kSize);
        ASSERT_NE(buffer, nullptr);
        Fill(*buffer, ring);
        ASSERT_TRUE(buffer->SetPlayPosition(kFrom));
        ASSERT_TRUE(buffer->PlayLooping());
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(buffer->Stop());
        std::uint32_t stoppedAt = 0;
        ASSERT_TRUE(buffer->GetPlayPosition(stoppedAt));
        // A buffer still running would move on by about 17640 bytes in this time, half the ring,
        // so the two readings could not agree.
        std::this_thread::sleep_for(100ms);
        std::uint32_t later = 0;
        ASSERT_TRUE(buffer->GetPlayPosition(later));
        EXPECT_EQ(later, stoppedAt) << "the position moved on after the stop";

        const Bytes played = backend.played();
        EXPECT_GT(played.size(), kSize) << "it did not come round";
        std::size_t wrong = 0;
        // Played byte 0 must be ring[1000], and byte 34280 is the first after the wrap, ring[0].
        // Counting the mismatches gives one message instead of thousands.
        for (std::size_t i = 0; i < played.size(); ++i) wrong += played[i] != ring[(kFrom + i) % kSize];
        EXPECT_EQ(wrong, 0u) << "played bytes that are not the ring in order";
        // The position is where the sound stopped, or up to one piece (a
        // twenty-fourth of this ring) before it: a piece that the device
        // finished just as the stop reset it comes back as unplayed.
        const std::uint32_t heardTo = static_cast<std::uint32_t>((kFrom + played.size()) % kSize);
        // Adding kSize first keeps the unsigned subtraction from going below zero: heard to 500
        // and stopped at 34900 gives 880, within the 1470 allowed. A position past the heard end
        // fails, since being 4 bytes ahead comes out as 35276.
        EXPECT_LE((heardTo + kSize - stoppedAt) % kSize, kSize / 24)
            << "the position " << stoppedAt << " is not where the sound stopped, " << heardTo;
    }
}

TEST_F(Backends, TheAttenuationIsHeardInTheSamples) {
    constexpr std::uint32_t kSize = 17640;  // 100 ms
    Bytes ring;
    for (std::uint32_t i = 0; i < kSize / 2; ++i) testing_support::PutLe16(ring, 2000);
    for (const auto& backend : All()) {
        SCOPED_TRACE(backend.name);
        auto buffer = backend.make(kSize);
        ASSERT_NE(buffer, nullptr);
        // One step beyond either end of the range is refused: below kSilentAttenuation, or above
        // 0, which would amplify.
        EXPECT_FALSE(buffer->SetAttenuation(platform::kSilentAttenuation - 1));
        EXPECT_FALSE(buffer->SetAttenuation(1));
        // The unit is a hundredth of a decibel: 10 to the power of -6.02/20 is about 0.5, so the
        // samples of 2000 must come out as 1000, give or take 1 for rounding.
        ASSERT_TRUE(buffer->SetAttenuation(-602));  // half the amplitude
        std::int32_t attenuation = 0;
        ASSERT_TRUE(buffer->GetAttenuation(attenuation));
        EXPECT_EQ(attenuation, -602);
        Fill(*buffer, ring);
        ASSERT_TRUE(buffer->PlayLooping());
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(buffer->Stop());
        const Bytes played = backend.played();
        // Without this check a buffer that played nothing would pass, as the loop below would have
        // no samples to look at.
        ASSERT_FALSE(played.empty());
        for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
            ASSERT_NEAR(static_cast<std::int16_t>(testing_support::Le16At(played, i)), 1000, 1) << i;
        }
    }
}

TEST_F(Backends, ASpanWrapsPastTheEndAndStaysInsideTheRing) {
    constexpr std::uint32_t kSize = 4096;
    for (const auto& backend : All()) {
        SCOPED_TRACE(backend.name);
        auto buffer = backend.make(kSize);
        ASSERT_NE(buffer, nullptr);
        SoundBufferSpan whole, span;
        // The full lock supplies the ring's base address for the pointer checks below. It is still
        // held when the next lock is taken.
        ASSERT_TRUE(buffer->Lock(0, kSize, whole));
        // The span starts at 4086, so 10 bytes reach the end of the ring and the other 20 continue
        // from its start.
        ASSERT_TRUE(buffer->Lock(kSize - 10, 30, span));
        EXPECT_EQ(span.first, whole.first + kSize - 10);
        EXPECT_EQ(span.firstBytes, 10u);
        EXPECT_EQ(span.second, whole.first);
        EXPECT_EQ(span.secondBytes, 20u);
        EXPECT_TRUE(buffer->Unlock(span));
        // The last valid offset is kSize - 1. An empty span and one longer than the ring are
        // refused as well, each from a valid offset so that the length alone is at fault.
        EXPECT_FALSE(buffer->Lock(kSize, 1, span));
        EXPECT_FALSE(buffer->Lock(0, 0, span));
        EXPECT_FALSE(buffer->Lock(0, kSize + 1, span));
        std::uint8_t elsewhere[16];
        // Unlock must reject memory that does not lie in the ring.
        EXPECT_FALSE(buffer->Unlock({elsewhere, 16, nullptr, 0}));
        EXPECT_FALSE(buffer->SetPlayPosition(kSize));
    }
}

// Both size limits are themselves allowed, and one byte beyond either is not. The last two cases
// use 4096 bytes, a size the span test opens with kCd, so it is the 12-bit samples or the zero
// channels that are refused.
TEST(SoundBufferShape, OnlyPlayableFormatsAndSizesInRange) {
    EXPECT_TRUE(platform::IsSoundBufferShape(kCd, platform::kMinSoundBufferBytes));
    EXPECT_TRUE(platform::IsSoundBufferShape(kCd, platform::kMaxSoundBufferBytes));
    EXPECT_FALSE(platform::IsSoundBufferShape(kCd, platform::kMinSoundBufferBytes - 1));
    EXPECT_FALSE(platform::IsSoundBufferShape(kCd, platform::kMaxSoundBufferBytes + 1));
    EXPECT_FALSE(platform::IsSoundBufferShape(platform::MakePcmFormat(2, 44100, 12), 4096));
    EXPECT_FALSE(platform::IsSoundBufferShape(platform::MakePcmFormat(0, 44100, 16), 4096));
}

}  // namespace
}  // namespace soundbuffer_test

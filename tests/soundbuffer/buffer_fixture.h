// The wave module in this process playing through the looping buffer output
// (omDirectSound) to the null device, whose record shows what was heard.
#pragma once

#include <algorithm>
#include <cstdint>

#include "device_fixture.h"
#include "sound_buffer.h"

namespace soundbuffer_test {

using namespace std::chrono_literals;
using testing_support::Bytes;
using testing_support::PcmFormat;
using waveout_test::Clock;

inline constexpr std::uint32_t kDefaultBufferBytes = 8 * 16384;

class LoopingBufferOutput : public waveout_test::DeviceOutput {
protected:
    void SetUp() override {
        DeviceOutput::SetUp();
        ASSERT_TRUE(module.SetOutputMode(omDirectSound));
        ASSERT_TRUE(module.SetWindow(&window_));
    }
    void TearDown() override {
        DeviceOutput::TearDown();
        platform::SetSoundBufferMaker(nullptr);
    }

    // What the device played in the one playback that played something.
    static Bytes Heard() {
        const auto played = Playbacks();
        EXPECT_EQ(played.size(), 1u);
        return played.empty() ? Bytes{} : played.front().bytes;
    }

    static bool AllAre(Bytes::const_iterator from, Bytes::const_iterator to, std::uint8_t value) {
        return std::all_of(from, to, [value](std::uint8_t b) { return b == value; });
    }

    // heard is lead bytes of silence, then pcm, then silence only.
    static void ExpectSilenceThenStream(const Bytes& heard, std::size_t lead, const Bytes& pcm, std::uint8_t silence) {
        ASSERT_GE(heard.size(), lead + pcm.size()) << "not all of the stream was heard";
        EXPECT_TRUE(AllAre(heard.begin(), heard.begin() + lead, silence)) << "the leading buffer is not silence";
        const auto stream = heard.begin() + static_cast<std::ptrdiff_t>(lead);
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), stream)) << "bytes lost, changed or out of order";
        EXPECT_TRUE(AllAre(stream + static_cast<std::ptrdiff_t>(pcm.size()), heard.end(), silence))
            << "something other than silence after the stream";
    }

private:
    int window_ = 0;  // any window will do: the output only needs one to be given
};

}  // namespace soundbuffer_test

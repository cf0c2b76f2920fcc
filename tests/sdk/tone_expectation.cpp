/*
 * Turns one tone description into both the text file a module reads and the PCM expected from it,
 * so a test can compare the two.
 */
#include "tone_expectation.h"

#include <cmath>
#include <numbers>

namespace sdk_test {

std::string WriteTone(const testing_support::TempDir& dir, const std::string& name, const ToneDescription& tone) {
    const std::string text = "# a test tone\nfrequency " + std::to_string(tone.frequency) + "\nduration " +
                             std::to_string(tone.seconds) + "\nrate " + std::to_string(tone.rate) + "\nchannels " +
                             std::to_string(tone.channels) + "\ntitle " + tone.title + "\n";
    testing_support::WriteFile(dir.File(name), testing_support::Bytes(text.begin(), text.end()));
    return dir.File(name);
}

testing_support::Bytes TonePcm(const ToneDescription& tone) {
    // Rounding keeps a frame that truncation would lose: 0.29 s at a rate of 100 multiplies to
    // just under 29.
    const auto frames = static_cast<std::uint64_t>(std::llround(tone.seconds * tone.rate));
    testing_support::Bytes pcm;
    pcm.reserve(frames * tone.channels * 2);
    for (std::uint64_t n = 0; n < frames; ++n) {
        const double phase = 2 * std::numbers::pi * tone.frequency * static_cast<double>(n) / tone.rate;
        // Going through int16_t keeps the two's complement bits: -2 becomes 0xFFFE and is stored
        // as FE, FF.
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(16383.0 * std::sin(phase))));
        for (unsigned c = 0; c < tone.channels; ++c) {
            pcm.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            pcm.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    }
    return pcm;
}

}  // namespace sdk_test

/*
 * Makes Opus inputs and their reference PCM by running opusenc and opusdec and by editing encoded
 * bytes. EncodeOpus returns a path OpusdecPcm can decode, while WithOutputGain and Joined return
 * bytes the caller must write out first. A failed tool run is recorded without ending the test.
 */
#include "opus_fixture.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

namespace opus_testing {

using namespace testing_support;
using vorbis_testing::RunTool;

std::string EncodeOpus(const TempDir& dir, const std::string& name, const Bytes& wav,
                       const std::vector<std::string>& options) {
    const std::string wavPath = dir.File(name + ".source.wav");
    const std::string opusPath = dir.File(name);
    WriteFile(wavPath, wav);
    std::vector<std::string> argv{"opusenc", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {wavPath, opusPath});
    EXPECT_EQ(RunTool(argv), 0) << "opusenc failed for " << name;
    return opusPath;
}

Bytes OpusdecPcm(const std::string& opusPath) {
    const std::string out = opusPath + ".opusdec.wav";
    // Without a fixed rate opusdec may resample to the source's rate, and dither would spoil exact
    // comparison.
    EXPECT_EQ(RunTool({"opusdec", "--quiet", "--no-dither", "--rate", "48000", opusPath, out}), 0)
        << "opusdec failed on " << opusPath;
    return vorbis_testing::WavData(ReadFile(out));
}

// Expects the OpusHead page first. gainQ8 counts 1/256 dB: -1536 is -6 dB, stored low byte first
// as 00 FA, at bytes 44 and 45 if the page has one segment.
Bytes WithOutputGain(const Bytes& opus, std::int16_t gainQ8) {
    constexpr std::size_t kSegmentCount = 26, kFixedHeader = 27, kGainInHead = 16;
    Bytes out = opus;
    if (out.size() < kFixedHeader) return out;
    const std::size_t headerLen = kFixedHeader + out[kSegmentCount];
    std::size_t bodyLen = 0;
    for (std::size_t i = kFixedHeader; i < headerLen; ++i) bodyLen += out[i];
    const std::size_t gainAt = headerLen + kGainInHead;
    out[gainAt] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(gainQ8) & 0xFF);
    out[gainAt + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(gainQ8) >> 8);
    // The page points into out, so the checksum is rewritten in place, after the gain bytes it
    // covers.
    ogg_page page{out.data(), static_cast<long>(headerLen), out.data() + headerLen, static_cast<long>(bodyLen)};
    ogg_page_checksum_set(&page);
    return out;
}

// Ogg streams laid end to end form a chain, whose links need different serial numbers.
Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace opus_testing

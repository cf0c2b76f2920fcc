/*
 * Makes FLAC files by running sox and then flac, decodes them with flac -d, and alters STREAMINFO
 * fields in a stream's bytes. The alterations work at fixed offsets, which hold for native streams
 * and not for Ogg ones. They take the stream by value, so the caller's bytes stay as they were and
 * one alteration can be applied to the result of another.
 */
#include "flac_fixture.h"

#include <gtest/gtest.h>

#include "ogg_fixture.h"

namespace flac_testing {

namespace {

// Native stream: "fLaC", then STREAMINFO's block header and its body.
constexpr std::size_t kStreamInfoBody = 8;
// Byte 21 of the file, where the 36-bit sample count starts.
constexpr std::size_t kTotalSamplesAt = kStreamInfoBody + 13;  // low 4 bits, then 4 bytes
constexpr std::size_t kMd5At = kStreamInfoBody + 18;

void ExpectNative(const Bytes& flac) {
    ASSERT_GE(flac.size(), kMd5At + 16);
    ASSERT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");
}

}  // namespace

std::string EncodeFlac(const testing_support::TempDir& dir, const std::string& name, const Source& source,
                       const std::vector<std::string>& options) {
    const std::string wav = dir.File(name + ".source.wav");
    const std::string out = dir.File(name);
    std::vector<std::string> sox{"sox", "-n", "-r", std::to_string(source.rate), "-c",
                                 std::to_string(source.channels), "-b", std::to_string(source.bits), wav,
                                 "synth", std::to_string(source.seconds)};
    // Channel 0 gets 220 Hz, channel 1 gets 330 Hz.
    for (unsigned c = 0; c < source.channels; ++c) sox.insert(sox.end(), {"sine", std::to_string(220 + 110 * c)});
    // Noise on top keeps the low bits busy, so that every bit of the depth counts.
    sox.insert(sox.end(), {"gain", "-3", "dither", "-s"});
    EXPECT_EQ(vorbis_testing::RunTool(sox), 0) << "sox failed for " << name;
    std::vector<std::string> flac{"flac", "-s", "-f", "-o", out};
    flac.insert(flac.end(), options.begin(), options.end());
    flac.push_back(wav);
    EXPECT_EQ(vorbis_testing::RunTool(flac), 0) << "flac failed for " << name;
    return out;
}

Bytes FlacDecodedWav(const std::string& flacPath) {
    const std::string out = flacPath + ".flac-d.wav";
    EXPECT_EQ(vorbis_testing::RunTool({"flac", "-s", "-d", "-f", "-o", out, flacPath}), 0) << "flac -d failed";
    return testing_support::ReadFile(out);
}

Bytes WithoutLength(Bytes flac) {
    ExpectNative(flac);
    // The mask keeps the upper half of this byte, which belongs to the sample depth.
    flac[kTotalSamplesAt] &= 0xF0;
    for (std::size_t i = 1; i <= 4; ++i) flac[kTotalSamplesAt + i] = 0;
    return flac;
}

Bytes WithWrongMd5(Bytes flac) {
    ExpectNative(flac);
    // Inverting the byte changes it whatever its value, so the signature differs from the
    // encoder's.
    flac[kMd5At + 5] ^= 0xFF;
    return flac;
}

}  // namespace flac_testing

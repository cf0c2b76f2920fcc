/*
 * Runs ffmpeg to make encoded tones and to decode files to raw PCM, and cuts and compares such PCM
 * in memory. The path of an encoded tone can go straight to the decoding function, whose output
 * then serves as the reference for a sample comparison. A failed tool run is recorded as a test
 * failure without stopping the function.
 */
#include "media_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ogg_fixture.h"  // RunTool

namespace media_testing {

using testing_support::ReadFile;
using vorbis_testing::RunTool;

namespace {

// aevalsrc expressions: a sine of its own pitch on each channel.
std::string ToneSource(const Tone& tone) {
    std::string exprs;
    for (std::uint32_t c = 0; c < tone.channels; ++c) {
        if (c != 0) exprs += '|';
        // Channel 0 gets 660 Hz, channel 1 gets 990 Hz.
        exprs += "0.25*sin(2*PI*" + std::to_string(330 * (c + 2)) + "*t)";
    }
    const std::string layout = tone.channels == 6 ? ":c=5.1" : "";
    return "aevalsrc=exprs=" + exprs + ":s=" + std::to_string(tone.rate) + ":d=" + std::to_string(tone.seconds) +
           layout;
}

}  // namespace

std::string EncodeTone(const testing_support::TempDir& dir, const std::string& name, const Tone& tone,
                       const std::vector<std::string>& options) {
    const std::string path = dir.File(name);
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", ToneSource(tone)};
    // The options follow the input, so ffmpeg applies them to the output file.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    EXPECT_EQ(RunTool(argv), 0) << "ffmpeg failed for " << name;
    return path;
}

Bytes FfmpegPcm(const std::string& path, const std::string& rawFormat) {
    const std::string out = path + "." + rawFormat;
    EXPECT_EQ(RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", path, "-f", rawFormat, out}), 0);
    return ReadFile(out);
}

Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t n) {
    // Keeps the start within the data: of 10 bytes, at 12 gives an empty result, and at 8 with n 5
    // gives the last 2.
    at = std::min(at, bytes.size());
    const std::size_t end = n == 0 ? bytes.size() : std::min(bytes.size(), at + n);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

std::optional<int> MaxSampleDifference(const Bytes& got, const Bytes& reference, std::size_t at) {
    if (at + got.size() > reference.size()) return std::nullopt;
    int most = 0;
    for (std::size_t i = 0; i + 1 < got.size(); i += 2) {
        // The cast restores the sign of the little-endian pair: FF FF is -1.
        const auto a = static_cast<std::int16_t>(got[i] | got[i + 1] << 8);
        const auto b = static_cast<std::int16_t>(reference[at + i] | reference[at + i + 1] << 8);
        most = std::max(most, std::abs(a - b));
    }
    return most;
}

}  // namespace media_testing

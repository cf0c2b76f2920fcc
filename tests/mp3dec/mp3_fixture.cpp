/*
 * Runs ffmpeg to make the test files and mpg123 to get the PCM they are compared with, and builds
 * tags and slices in memory. The only state is the files in the caller's directory, where encoding
 * under the same name again overwrites the earlier file.
 */
#include "mp3_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "run_program.h"

namespace mp3_testing {

using namespace testing_support;

std::string EncodeMpeg(const TempDir& dir, const std::string& name, const Bytes& wav,
                       const std::vector<std::string>& options) {
    const std::string wavPath = dir.File(name + ".source.wav");
    const std::string path = dir.File(name);
    WriteFile(wavPath, wav);
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-i", wavPath};
    argv.insert(argv.end(), options.begin(), options.end());
    // The format is stated outright: a name ending in .mp2 gets mp2, any other name mp3.
    argv.insert(argv.end(), {"-f", name.ends_with(".mp2") ? "mp2" : "mp3", path});
    EXPECT_EQ(vorbis_testing::RunTool(argv), 0) << "ffmpeg failed for " << name;
    return path;
}

Bytes Mpg123Pcm(const std::string& path) {
    const auto run = osmsetup_test::RunProgram({"mpg123", "-q", "-s", path});
    return Bytes(run.output.begin(), run.output.end());
}

Bytes Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
               const std::string& year, const std::string& comment, std::uint8_t genre) {
    Bytes tag{'T', 'A', 'G'};
    // Cuts longer texts and fills shorter ones with zeros, so the tag is 128 bytes whatever the
    // texts: 3 + 3 * 30 + 4 + 28 + 3.
    const auto field = [&](const std::string& text, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) tag.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    field(title, 30);
    field(artist, 30);
    field(album, 30);
    field(year, 4);
    field(comment, 28);
    // The zero before the track number is what marks the tag as ID3v1.1.
    tag.push_back(0);
    tag.push_back(7);  // track number (ID3v1.1)
    tag.push_back(genre);
    return tag;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    // from is limited first because std::clamp needs its lower bound not above the upper. With 10
    // bytes, from 20 and to 5 both become 10, an empty slice.
    from = std::min(from, bytes.size());
    to = std::clamp(to, from, bytes.size());
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace mp3_testing

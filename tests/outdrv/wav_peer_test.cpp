// What ffprobe and ffmpeg make of the files the writer writes: the speaker
// layout of an extensible header, RF64 with its 64-bit sizes, and the same
// PCM decoded back.
#include <gtest/gtest.h>

#include <string>

#include "media_fixture.h"
#include "ogg_fixture.h"  // RunTool
#include "temp_dir.h"
#include "wav_file.h"
#include "wav_writer.h"

using testing_support::Bytes;
using testing_support::PatternBytes;
using testing_support::ReadFile;

namespace {

// ffprobe's "key=value" lines for the file's stream layout and container.
std::string Probe(const testing_support::TempDir& dir, const std::string& path) {
    // Each case overwrites the same probe.txt, so the text has to be read before the next probe
    // runs.
    const std::string out = dir.File("probe.txt");
    // The lone "sh" becomes $0, so path and out arrive as $1 and $2. Passed that way and quoted,
    // names with spaces such as "plain stereo 16-bit.wav" stay in one piece.
    EXPECT_EQ(vorbis_testing::RunTool({"sh", "-c",
                                       "ffprobe -v error -show_entries stream=channels,channel_layout:format=format_name "
                                       "-of default=nw=1 \"$1\" > \"$2\"",
                                       "sh", path, out}),
              0);
    const Bytes text = ReadFile(out);
    return std::string(text.begin(), text.end());
}

TEST(WavWriterPeers, FfmpegReadsTheLayoutAndTheSamples) {
    struct Case {
        const char* name;
        std::uint32_t channels, rate, bits;
        std::uint64_t maxSize32;  // lowered: the file becomes RF64
        const char* layout;
        const char* rawFormat;
    };
    // The last two rows repeat the first two formats with a limit of 1000 bytes, so RF64 is tried
    // on a plain and on an extensible header.
    const Case cases[] = {
        // ffmpeg assigns no speakers to plain PCM, whatever its count.
        {"plain stereo 16-bit", 2, 44100, 16, outdrv::WavWriter::kMaxSize32, "unknown", "s16le"},
        {"extensible 5.1 24-bit", 6, 48000, 24, outdrv::WavWriter::kMaxSize32, "5.1", "s24le"},
        {"extensible mono 24-bit", 1, 48000, 24, outdrv::WavWriter::kMaxSize32, "mono", "s24le"},
        {"extensible 7.1 16-bit", 8, 44100, 16, outdrv::WavWriter::kMaxSize32, "7.1", "s16le"},
        {"extensible 3.0 16-bit", 3, 44100, 16, outdrv::WavWriter::kMaxSize32, "3.0", "s16le"},
        {"RF64 stereo 16-bit", 2, 44100, 16, 1000, "unknown", "s16le"},
        {"RF64 5.1 24-bit", 6, 48000, 24, 1000, "5.1", "s24le"},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        // Names the row in a failure, since the rows share the same checks.
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".wav");
        const outdrv::WavFormat format = outdrv::WavFormatFor(c.channels, c.rate, c.bits);
        // 1001 frames give at least 3003 bytes (mono 24-bit), so the PCM exceeds the lowered limit
        // of 1000. That mono size is also odd, and RIFF pads an odd chunk with a byte that must
        // not show up in the decoded data.
        const Bytes pcm = PatternBytes(format.blockAlign * 1001u);
        outdrv::WavWriter writer(c.maxSize32);
        ASSERT_TRUE(writer.Open(path, format, c.maxSize32 != outdrv::WavWriter::kMaxSize32));
        ASSERT_TRUE(writer.Append(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
        ASSERT_TRUE(writer.Finish());
        const Bytes file = ReadFile(path);
        // Guards the next line, which would read past the end of a file shorter than four bytes.
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), c.maxSize32 == outdrv::WavWriter::kMaxSize32 ? "RIFF" : "RF64");

        const std::string probed = Probe(dir, path);
        // The newline is part of the search text: without it "channels=1" would also match
        // "channels=16", and "5.1" would match "5.1(side)".
        EXPECT_NE(probed.find("channels=" + std::to_string(c.channels) + "\n"), std::string::npos) << probed;
        EXPECT_NE(probed.find(std::string("channel_layout=") + c.layout + "\n"), std::string::npos) << probed;
        EXPECT_NE(probed.find("format_name=wav\n"), std::string::npos) << probed;
        // The raw format has the width of the source samples, so no conversion stands between the
        // two byte sequences.
        const Bytes decoded = media_testing::FfmpegPcm(path, c.rawFormat);
        EXPECT_EQ(decoded.size(), pcm.size());
        // Contents are compared as one bool, so a failure says that the bytes differ but not
        // where; the size check above prints both counts.
        EXPECT_TRUE(decoded == pcm);
    }
}

}  // namespace

// One file converted in segments by several module instances at once: the
// WAV file must be byte for byte the one a single instance writes, wherever
// the cuts fall, and a module not known to decode segments exactly must
// convert in one piece.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "scoped_environment.h"
#include "segmented_conversion.h"
#include "stream_fixture.h"
#include "temp_dir.h"
#include "wav_file.h"

using namespace testing_support;
using namespace converter_tests;
using converter::Segment;
namespace fs = std::filesystem;

namespace {

const std::string kDmconvert = BinPath("dmconvert");
constexpr std::uint32_t kRate = 44100;

// A source of frames at 44.1 kHz: tones and noise, so that the encoders
// make packets of every size.
void MakeSourceWav(const std::string& path, std::uint64_t frames, int channels, const std::string& codec) {
    std::string expression;
    for (int c = 0; c < channels; ++c) {
        expression += (c == 0 ? "" : "|") + std::string("0.3*sin(") + std::to_string(220 * (c + 2)) +
                      "*2*PI*t)+0.2*random(" + std::to_string(c) + ")";
    }
    const CommandRun run = RunCommand("ffmpeg -v error -y -f lavfi -i 'aevalsrc=" + expression + ":s=44100:d=" +
                                      std::to_string(frames / kRate + 1) + "' -af atrim=end_sample=" +
                                      std::to_string(frames) + " -c:a " + codec + " '" + path + "'");
    ASSERT_EQ(run.exitCode, 0) << run.out;
}

void RunOk(const std::string& command) {
    const CommandRun run = RunCommand(command);
    ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.out;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The WAV file one module instance writes: dmconvert with one worker.
Bytes OneInstanceWav(const TempDir& dir, const std::string& input) {
    fs::create_directory(dir.File("whole"));
    const CommandRun run = RunCommand(kDmconvert + " -q -j 1 -o " + dir.File("whole") + " " + Quoted(input));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return ReadFile(dir.File("whole/" + fs::path(input).stem().string() + ".wav"));
}

struct SegmentCase {
    const char* name;
    const char* module;
    // Makes the input in dir; answers its path.
    std::string (*make)(const TempDir& dir);
    std::vector<Segment> segments;
    std::int32_t durationMs;  // as the module states it
};

// Six seconds and three frames: the last segment holds a few samples more
// than the others. At 44.1 kHz a cut at a whole second falls inside a Vorbis
// packet (44100 is no multiple of the block sizes).
std::string VorbisStereo(const TempDir& dir) {
    MakeSourceWav(dir.File("src.wav"), 6 * kRate + 3, 2, "pcm_s16le");
    RunOk("oggenc -Q -q 4 -o " + dir.File("in.ogg") + " " + dir.File("src.wav"));
    return dir.File("in.ogg");
}

// Four links of 1.3 s each, shorter than a segment, chained in one file.
std::string VorbisChain(const TempDir& dir) {
    std::string links;
    for (int i = 0; i < 4; ++i) {
        const std::string link = dir.File("link" + std::to_string(i));
        MakeSourceWav(link + ".wav", kRate * 13 / 10 + static_cast<std::uint64_t>(i), 2, "pcm_s16le");
        RunOk("oggenc -Q -q " + std::to_string(2 + i) + " -o " + link + ".ogg " + link + ".wav");
        links += " " + link + ".ogg";
    }
    RunOk("cat" + links + " > " + dir.File("chain.ogg"));
    return dir.File("chain.ogg");
}

// Exactly three segments of two seconds.
std::string FlacStereo16(const TempDir& dir) {
    MakeSourceWav(dir.File("src.wav"), 6 * kRate, 2, "pcm_s16le");
    RunOk("flac -s -f -o " + dir.File("in.flac") + " " + dir.File("src.wav"));
    return dir.File("in.flac");
}

std::string Flac51At24(const TempDir& dir) {
    MakeSourceWav(dir.File("src.wav"), 6 * kRate + 3, 6, "pcm_s24le");
    RunOk("ffmpeg -v error -y -i " + dir.File("src.wav") + " -c:a flac " + dir.File("in.flac"));
    return dir.File("in.flac");
}

std::string Wave24(const TempDir& dir) {
    MakeSourceWav(dir.File("in.wav"), 6 * kRate + 3, 2, "pcm_s24le");
    return dir.File("in.wav");
}

TEST(Segments, EachModuleKnownToBeExactWritesWhatOneInstanceWrites) {
    const std::vector<Segment> threeOfTwoSeconds{{0, 2}, {2, 4}, {4, std::nullopt}};
    const SegmentCase cases[] = {
        {"Vorbis, cuts inside packets, a few samples over", "vorbdec.dmod", VorbisStereo, threeOfTwoSeconds, 6000},
        {"Vorbis, chained links shorter than a segment", "vorbdec.dmod", VorbisChain, threeOfTwoSeconds, 5200},
        {"Vorbis, uneven segments", "vorbdec.dmod", VorbisStereo, {{0, 1}, {1, 5}, {5, std::nullopt}}, 6000},
        {"FLAC 16-bit stereo, exactly three segments", "flacdec.dmod", FlacStereo16, threeOfTwoSeconds, 6000},
        {"FLAC 24-bit 5.1", "flacdec.dmod", Flac51At24, threeOfTwoSeconds, 6000},
        {"wave 24-bit", "riffdec.dmod", Wave24, {{0, 3}, {3, std::nullopt}}, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = c.make(dir);
        const Bytes whole = OneInstanceWav(dir, input);
        ASSERT_GT(whole.size(), 6u * kRate);
        const std::string output = dir.File("segments.wav");
        WriteFile(output, {});
        EXPECT_TRUE(converter::ConvertInSegments(BinPath(c.module), input, c.durationMs, c.segments, output, {}));
        EXPECT_TRUE(ReadFile(output) == whole);
    }
}

// A stream that ends before what it states: a segment cannot deliver all it
// covers, and dmconvert converts in one piece, with the same outcome.
TEST(Segments, AStreamShorterThanItsSegmentsConvertsInOnePiece) {
    TempDir dir;
    const std::string flac = FlacStereo16(dir);
    fs::resize_file(flac, fs::file_size(flac) * 2 / 3);
    WriteFile(dir.File("segments.wav"), {});
    EXPECT_FALSE(converter::ConvertInSegments(BinPath("flacdec.dmod"), flac, 6000, {{0, 2}, {2, 4}, {4, std::nullopt}},
                                              dir.File("segments.wav"), {}));

    EnvironmentVariable split("DMCONVERT_SPLIT_SECONDS", "2");
    const CommandRun one = RunCommand(kDmconvert + " -j 1 " + flac);
    const Bytes oneWav = ReadFile(dir.File("in.wav"));
    fs::remove(dir.File("in.wav"));
    const CommandRun three = RunCommand(kDmconvert + " -j 3 " + flac);
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(three.exitCode, one.exitCode);
    EXPECT_EQ(three.out, one.out);
    EXPECT_TRUE(ReadFile(dir.File("in.wav")) == oneWav);
}

// dmconvert with workers to spare cuts a file long enough, and the file is
// the same; a module whose seeks land off target (as a lossy decoder's may)
// is not known to be exact and converts in one piece.
TEST(Segments, DmconvertCutsOnlyWhatAKnownModuleDecodesExactly) {
    TempDir dir;
    EnvironmentVariable split("DMCONVERT_SPLIT_SECONDS", "2");
    const std::string ogg = VorbisStereo(dir);
    const Bytes whole = OneInstanceWav(dir, ogg);
    RunOk(kDmconvert + " -q -j 3 " + ogg);
    EXPECT_TRUE(ReadFile(dir.File("in.wav")) == whole);

    fs::copy_file(kDmconvert, dir.File("dmconvert"));
    PutModule("stream_own", dir.path().string(), "stream_own.dmod");
    MakeStream(dir.File("drift.tone"), {"rate 8000", "channels 1", "frames 80000", "seek-drift 5"});
    RunOk("env -u DMOD_PATH " + dir.File("dmconvert") + " -q -j 3 " + dir.File("drift.tone"));
    EXPECT_TRUE(WavData(dir.File("drift.wav")) == StreamPcm(80000, 1));
}

}  // namespace

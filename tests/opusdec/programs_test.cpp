// The Ogg Opus module under the programs: the conformance checker passes it,
// and dmconvert converts with it, reports a file cut short, and falls back
// to the FFmpeg module for a file named .opus that is something else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module_api.h"
#include "opus_fixture.h"
#include "run_program.h"
#include "scoped_environment.h"

using namespace testing_support;
using namespace opus_testing;
using osmsetup_test::ProgramRun;
using osmsetup_test::RunProgram;
using vorbis_testing::ToneWav;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OpusPrograms, DmodcheckPassesTheModule) {
    TempDir dir;
    const std::string sample = EncodeOpus(dir, "sample.opus", ToneWav(2, 44100, 4 * 44100));
    // The null sound device, for the rules that play to one.
    EnvironmentVariable nullDevice("DMOD_WAVEOUT", "null");
    const ProgramRun run = RunProgram({BinPath("dmodcheck"), "--sample", sample, BinPath("opusdec.dmod")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, " ok, 0 failed, 0 skipped")) << run.output;
}

// dmconvert copied into dir with the modules given, so that it finds those only.
std::string PutDmconvert(const TempDir& dir, const std::vector<std::string>& modules) {
    namespace fs = std::filesystem;
    fs::copy_file(BinPath("dmconvert"), dir.File("dmconvert"));
    for (const auto& module : modules) fs::copy_file(BinPath(module), dir.File(module));
    return dir.File("dmconvert");
}

TEST(OpusPrograms, DmconvertWritesTheReferencePcmAndReportsACutFile) {
    TempDir dir;
    const std::string dmconvert = PutDmconvert(dir, {"opusdec.dmod"});
    const std::string good = EncodeOpus(dir, "good.opus", ToneWav(6, 48000, 96000), {"--max-delay", "100"});
    ProgramRun run = RunProgram({dmconvert, "-q", good});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(vorbis_testing::WavData(ReadFile(dir.File("good.wav"))) == OpusdecPcm(good));

    const Bytes whole = ReadFile(good);
    const std::string cut = dir.File("cut.opus");
    WriteFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    run = RunProgram({dmconvert, cut});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.errors, "cut.opus: converted only up to ")) << run.errors;
    EXPECT_TRUE(vorbis_testing::WavData(ReadFile(dir.File("cut.wav"))) == OpusdecPcm(cut));
}

TEST(OpusPrograms, AnotherFormatNamedOpusGoesToTheFfmpegModule) {
    TempDir dir;
    const std::string wav = dir.File("tone.wav");
    WriteFile(wav, ToneWav(2, 44100, 44100));
    const std::string named = dir.File("vorbis.opus");
    ASSERT_EQ(vorbis_testing::RunTool({"oggenc", "-Q", "-o", named, wav}), 0);
    std::filesystem::remove(wav);
    const ProgramRun alone = RunProgram({PutDmconvert(dir, {"opusdec.dmod"}), named});
    EXPECT_NE(alone.exitCode, 0);
    EXPECT_TRUE(Contains(alone.errors, "vorbis.opus")) << alone.errors;

    TempDir both;
    const ProgramRun run = RunProgram({PutDmconvert(both, {"opusdec.dmod", "ffdec.dmod"}), "-o", both.path(), named});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(both.File("vorbis.wav")));
}

}  // namespace

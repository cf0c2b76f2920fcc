// The host component over the WMA module: loaded like any module, it
// converts a WMA file to WAV with the converter's settings; without the
// reader library beside it the module cannot be loaded at all. dmconvert
// finds it among the modules beside it by the .wma extension.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "media_fixture.h"
#include "module_api.h"
#include "ogg_fixture.h"  // RunTool, WavData
#include "run_program.h"
#include "vx_player.h"

using namespace media_testing;
using player::TVxaException;
using player::TVxPlayer;
using testing_support::BinPath;
using namespace std::chrono_literals;

namespace {

// First in this file: once the module with its reader is loaded, the
// process would find that reader again.
TEST(PlayerOverAsfdec, WithoutTheReaderLibraryTheModuleDoesNotLoad) {
    testing_support::TempDir dir;
    const std::string alone = dir.File("asfdec.dmod");
    std::filesystem::copy_file(BinPath("asfdec.dmod"), alone);
    TVxPlayer p;
    p.SetPathToDLL(alone);
    try {
        p.LoadModule();
        ADD_FAILURE() << "loaded without libwmareader.so";
    } catch (const TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errModuleLoad);
    }
}

TEST(PlayerOverAsfdec, ConvertsAWmaFileWithTheConvertersSettings) {
    testing_support::TempDir dir;
    const std::string wma = EncodeTone(dir, "in.wma", {22050, 2, 2.0}, {"-c:a", "wmav2"});
    const Bytes reference = FfmpegPcm(wma);
    TVxPlayer p;
    p.SetPathToDLL(BinPath("asfdec.dmod"));
    p.SetInputMode(imFile);
    p.SetOutputMode(omFile);
    p.SetOutputDevNum(-1);
    p.SetPriority(1);  // refused by this module; the host goes on without
    p.LoadModule();
    p.SetInputName(wma);
    p.Open();
    p.InitStream();
    p.SetOutputName(dir.File("in.wav"));
    p.Play();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (p.GetPlayerMode() != pmEnded) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "playback did not end";
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(p.ReadModuleLastError(), errNone);
    p.UnloadModule();
    EXPECT_EQ(Slice(testing_support::ReadFile(dir.File("in.wav")), 46), reference);
}

TEST(DmconvertOverAsfdec, ConvertsWmaFilesToFfmpegsPcm) {
    testing_support::TempDir dir;
    const std::string wma1 = EncodeTone(dir, "one.wma", {22050, 1, 1.5}, {"-c:a", "wmav1"});
    const std::string wma2 = EncodeTone(dir, "two.wma", {48000, 2, 1.5}, {"-c:a", "wmav2"});
    ASSERT_EQ(vorbis_testing::RunTool({BinPath("dmconvert"), "-q", wma1, wma2}), 0);
    EXPECT_EQ(vorbis_testing::WavData(testing_support::ReadFile(dir.File("one.wav"))), FfmpegPcm(wma1));
    EXPECT_EQ(vorbis_testing::WavData(testing_support::ReadFile(dir.File("two.wav"))), FfmpegPcm(wma2));
}

// A file cut short (its header states 4 s) converts up to where its data
// ends: the WAV holds what ffmpeg decodes from it and dmconvert says how far
// it came, exit 1; the complete file beside it converts without a word.
TEST(DmconvertOverAsfdec, AFileCutShortKeepsWhatItHoldsAndSaysHowFar) {
    testing_support::TempDir dir;
    const std::string whole = EncodeTone(dir, "whole.wma", {44100, 2, 4.0}, {"-c:a", "wmav2"});
    const std::string cut = dir.File("cut.wma");
    const Bytes bytes = testing_support::ReadFile(whole);
    testing_support::WriteFile(cut, Slice(bytes, 0, bytes.size() / 2));
    const Bytes held = FfmpegPcm(cut);
    char reached[64];
    std::snprintf(reached, sizeof reached, "converted only up to %.1f s of 4.0 s", held.size() / 176400.0);

    const auto run = osmsetup_test::RunProgram({BinPath("dmconvert"), "-q", "-k", whole, cut});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output + run.errors, "dmconvert: " + cut + ": " + reached +
                                           ": Input stream failure\ndmconvert: 1 of 2 files not converted\n");
    EXPECT_EQ(vorbis_testing::WavData(testing_support::ReadFile(dir.File("cut.wav"))), held);
    EXPECT_EQ(vorbis_testing::WavData(testing_support::ReadFile(dir.File("whole.wav"))), FfmpegPcm(whole));
}

}  // namespace

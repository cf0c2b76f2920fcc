// The WAV files the wave module refuses as it must (extensible format, which
// sox and ffmpeg write for every file of more than 2 channels or more than
// 16 bits) still convert: through the module catalog the wave module is
// tried first, refuses with errInput, and this module plays the file. Driven
// as the converter drives a module, through TVxPlayer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ffdec_fixture.h"
#include "module_api.h"
#include "module_catalog.h"
#include "ogg_fixture.h"  // WavData
#include "temp_dir.h"
#include "vx_player.h"

using namespace testing_support;
using namespace ffdec_testing;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

struct Attempt {
    std::string module;  // file name
    std::int32_t error;  // the code it refused with; 0 when it converted
};

// Converts input to output with the first candidate module that takes it, as
// the converter does with one module: the player loads it afresh, opens,
// reads the stream, plays to a WAV file and polls until the end.
std::vector<Attempt> ConvertWithCandidates(const std::vector<player::ModuleInfo>& candidates,
                                           const std::string& input, const std::string& output) {
    std::vector<Attempt> attempts;
    player::TVxPlayer p;
    p.SetInputMode(imFile);
    p.SetOutputMode(omFile);
    p.SetOutputDevNum(-1);
    p.SetPriority(1);
    for (const auto& module : candidates) {
        const std::string file = fs::path(module.path).filename().string();
        p.SetPathToDLL(module.path);
        p.LoadModule();
        p.SetInputName(input);
        try {
            p.Open();
            p.InitStream();
        } catch (const player::TVxaException& e) {
            attempts.push_back({file, e.ErrorCode()});
            p.UnloadModule();
            if (e.ErrorCode() != errInput) break;  // only a refused input hands the file on
            continue;
        }
        p.SetOutputName(output);
        p.Play();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (p.GetPlayerMode() == pmPlaying && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        attempts.push_back({file, p.ReadModuleLastError()});
        p.UnloadModule();
        break;
    }
    return attempts;
}

TEST(CatalogFallback, ExtensibleWavGoesToTheWaveModuleFirstAndPlaysThroughThisOne) {
    TempDir modules;
    for (const char* module : {"riffdec.dmod", "ffdec.dmod"}) fs::copy_file(BinPath(module), modules.File(module));
    const auto catalog = player::ModuleCatalog::Scan({modules.path().string()});
    const std::string& wav = ExtensibleWav();
    ASSERT_EQ(Le16At(ReadFile(wav), 20), 0xFFFE) << "WAVE_FORMAT_EXTENSIBLE";
    const auto candidates = catalog.CandidatesFor(wav);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(fs::path(candidates[0].path).filename(), "riffdec.dmod");
    EXPECT_EQ(fs::path(candidates[1].path).filename(), "ffdec.dmod");

    TempDir out;
    const std::string converted = out.File("six.wav");
    const auto attempts = ConvertWithCandidates(candidates, wav, converted);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].module, "riffdec.dmod");
    EXPECT_EQ(attempts[0].error, errInput);
    EXPECT_EQ(attempts[1].module, "ffdec.dmod");
    EXPECT_EQ(attempts[1].error, errNone);

    const Bytes written = ReadFile(converted);
    ASSERT_GT(written.size(), 46u);
    EXPECT_EQ(Le16At(written, 22), 6);
    EXPECT_EQ(Le32At(written, 24), 48000u);
    EXPECT_EQ(Le16At(written, 34), 24);
    EXPECT_TRUE(vorbis_testing::WavData(written) == Reference(wav, "s24le"));
}

}  // namespace

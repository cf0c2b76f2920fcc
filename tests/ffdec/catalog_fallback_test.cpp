// The WAV files the wave module refuses as it must (float samples, plain or
// extensible; RF64) still convert: through the module catalog
// the wave module is tried first, refuses with errInput, and this module
// plays the file. Driven as the converter drives a module, through TVxPlayer.
#include <gtest/gtest.h>

#include <algorithm>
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

struct RefusedWav {
    const char* what;
    std::string (*make)();
    std::uint16_t formatTag;  // of the file, when it has a fmt chunk where a RIFF file has it
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;  // what the module delivers; ffmpeg is asked for the same
};

// Extensible with the float sub-format (the wave module reads extensible integer PCM only).
std::string ExtensibleFloatWav() { return Encoded("six-float.wav", {48000, 6, 1.0}, {"-c:a", "pcm_f32le"}); }
std::string FloatWav() {
    const std::string& flac = Encoded("two.flac", {44100, 2, 1.0}, {"-c:a", "flac"});
    return SoxConverted(flac, "float.wav", {"-e", "floating-point", "-b", "32"});
}
std::string Rf64Wav() {
    return Encoded("rf64.wav", {22050, 2, 1.0}, {"-c:a", "pcm_s16le", "-rf64", "always"});
}

TEST(CatalogFallback, WavTheWaveModuleRefusesPlaysThroughThisOne) {
    TempDir modules;
    for (const char* module : {"riffdec.dmod", "ffdec.dmod"}) fs::copy_file(BinPath(module), modules.File(module));
    const auto catalog = player::ModuleCatalog::Scan({modules.path().string()});
    const RefusedWav cases[] = {
        {"extensible float, 6 channels, by ffmpeg", &ExtensibleFloatWav, 0xFFFE, 6, 48000, 32},
        {"float, by sox", &FloatWav, 3, 2, 44100, 32},
        {"RF64, by ffmpeg", &Rf64Wav, 0, 2, 22050, 16},
    };
    for (const RefusedWav& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wav = c.make();
        const Bytes original = ReadFile(wav);
        ASSERT_GT(original.size(), 44u);
        if (c.formatTag != 0) {
            EXPECT_EQ(Le16At(original, 20), c.formatTag);
        } else {
            EXPECT_TRUE(std::equal(original.begin(), original.begin() + 4, "RF64"));
        }
        const auto candidates = catalog.CandidatesFor(wav);
        ASSERT_EQ(candidates.size(), 2u);
        EXPECT_EQ(fs::path(candidates[0].path).filename(), "riffdec.dmod");
        EXPECT_EQ(fs::path(candidates[1].path).filename(), "ffdec.dmod");

        TempDir out;
        const std::string converted = out.File("converted.wav");
        const auto attempts = ConvertWithCandidates(candidates, wav, converted);
        ASSERT_EQ(attempts.size(), 2u);
        EXPECT_EQ(attempts[0].module, "riffdec.dmod");
        EXPECT_EQ(attempts[0].error, errInput);
        EXPECT_EQ(attempts[1].module, "ffdec.dmod");
        EXPECT_EQ(attempts[1].error, errNone);

        const Bytes written = ReadFile(converted);
        ASSERT_GT(written.size(), 46u);
        EXPECT_EQ(Le16At(written, 22), c.channels);
        EXPECT_EQ(Le32At(written, 24), c.rate);
        EXPECT_EQ(Le16At(written, 34), c.bits);
        const std::string raw = "s" + std::to_string(c.bits) + "le";
        EXPECT_TRUE(vorbis_testing::WavData(written) == Reference(wav, raw));
    }
}

}  // namespace

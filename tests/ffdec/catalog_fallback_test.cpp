// The WAV files the wave module refuses as it must (float samples, plain or
// extensible; RF64) still convert: through the module catalog
// the wave module is tried first, refuses with errInput, and this module
// plays the file. So do Ogg files that hold no Vorbis (the Vorbis module
// refuses them), and the other names FFmpeg's formats go by. Driven as the
// converter drives a module, through TVxPlayer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// --- names and Ogg variants ---------------------------------------------------------

struct NamedFile {
    const char* name;  // the file's name: its extension picks the candidates
    std::vector<std::string> options;  // ffmpeg's, for a 1 s stereo tone at 44.1 kHz (48 kHz for Opus)
    const char* firstRefusedBy;        // the module tried before this one, which refuses it; null: none
};

void PrintTo(const NamedFile& f, std::ostream* os) { *os << f.name; }

class ClaimedNames : public ::testing::TestWithParam<NamedFile> {};

TEST_P(ClaimedNames, ConvertThroughThisModuleAfterTheFormatsOwnRefuses) {
    const NamedFile& f = GetParam();
    TempDir modules;
    for (const char* module : {"riffdec.dmod", "vorbdec.dmod", "ffdec.dmod"})
        fs::copy_file(BinPath(module), modules.File(module));
    const auto catalog = player::ModuleCatalog::Scan({modules.path().string()});
    const bool opus = std::find(f.options.begin(), f.options.end(), "libopus") != f.options.end();
    const Tone tone{opus ? 48000u : 44100u, 2, 1.0};
    std::string path;
    if (std::string(f.name) == "mp3-named.ogg") {
        // An MP3 under another name: the bytes decide, not the name.
        path = SharedFile(f.name);
        fs::copy_file(Encoded("named.mp3", tone, {"-c:a", "libmp3lame"}), path, fs::copy_options::overwrite_existing);
    } else {
        path = Encoded(f.name, tone, f.options);
    }
    const auto candidates = catalog.CandidatesFor(path);
    ASSERT_FALSE(candidates.empty()) << "no module claims it";

    TempDir out;
    const std::string converted = out.File("converted.wav");
    const auto attempts = ConvertWithCandidates(candidates, path, converted);
    ASSERT_FALSE(attempts.empty());
    std::size_t at = 0;
    if (f.firstRefusedBy != nullptr) {
        ASSERT_EQ(attempts.size(), 2u);
        EXPECT_EQ(attempts[0].module, f.firstRefusedBy);
        EXPECT_EQ(attempts[0].error, errInput);
        at = 1;
    }
    ASSERT_EQ(attempts.size(), at + 1);
    EXPECT_EQ(attempts[at].module, "ffdec.dmod");
    EXPECT_EQ(attempts[at].error, errNone);

    // ffmpeg's PCM, up to where the container says the stream ends (an MP4's
    // edit list leaves out the encoder's padding that ffmpeg keeps).
    const Bytes wav = ReadFile(converted);
    ASSERT_GT(wav.size(), 46u);
    const std::uint16_t bits = Le16At(wav, 34);  // a lossless source keeps its depth
    const Bytes pcm = vorbis_testing::WavData(wav);
    const Bytes& reference = Reference(path, "s" + std::to_string(bits) + "le");
    const std::size_t toneBytes = static_cast<std::size_t>(tone.rate * tone.seconds) * 2 * bits / 8;
    EXPECT_GE(pcm.size(), std::min(reference.size(), toneBytes));
    EXPECT_TRUE(pcm == media_testing::Slice(reference, 0, pcm.size())) << pcm.size() << " against " << reference.size();
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, ClaimedNames,
    ::testing::Values(NamedFile{"opus-in.ogg", {"-c:a", "libopus", "-f", "ogg"}, "vorbdec.dmod"},
                      NamedFile{"flac-in.ogg", {"-c:a", "flac", "-f", "ogg"}, "vorbdec.dmod"},
                      NamedFile{"mp3-named.ogg", {}, "vorbdec.dmod"},
                      NamedFile{"vorbis.oga", {"-c:a", "libvorbis", "-f", "ogg"}, nullptr},
                      NamedFile{"book.m4b", {"-c:a", "aac", "-f", "mp4"}, nullptr},
                      NamedFile{"audio.mp4", {"-c:a", "aac"}, nullptr},
                      NamedFile{"layer2.mp2", {"-c:a", "mp2"}, nullptr},
                      NamedFile{"float.aifc", {"-c:a", "pcm_f32be", "-f", "aiff"}, nullptr},
                      NamedFile{"wave64.w64", {"-c:a", "pcm_s16le"}, nullptr},
                      NamedFile{"true.tta", {"-c:a", "tta"}, nullptr},
                      NamedFile{"speex.spx", {"-c:a", "libspeex", "-f", "ogg"}, nullptr},
                      NamedFile{"opus.webm", {"-c:a", "libopus"}, nullptr},
                      NamedFile{"media.asf", {"-c:a", "wmav2"}, nullptr}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace

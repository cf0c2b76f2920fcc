// The batch conversion without a window: output names, several files in
// order against the reference decoder, failures, and the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert_batch.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "output_name.h"
#include "temp_dir.h"
#include "vxa_exception.h"

using namespace testing_support;
using namespace converter_tests;
namespace fs = std::filesystem;

namespace {

const std::string kModuleDir = std::string(DMOD_BIN_DIR) + "/";

TEST(OutputName, ReplacesOrAppendsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/music/song.ogg", "/music/song.wav"},
        {"/music/track.OGG", "/music/track.wav"},
        {"/music/a.b.ogg", "/music/a.b.wav"},
        {"/music/song", "/music/song.wav"},
        {"/music.dir/song", "/music.dir/song.wav"},
        {"song.ogg", "song.wav"},
        {"/music/.hidden", "/music/.wav"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(converter::OutputNameFor(in), out) << in;
}

bool ModuleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(std::string(converter::kVorbisModuleFile)) != std::string::npos;
}

TEST(Batch, ConvertsEachFileInOrderLikeTheReferenceDecoder) {
    TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.push_back(dir.File("file" + std::to_string(i) + ".ogg"));
        MakeOgg(inputs.back(), static_cast<std::uint32_t>(i + 1));
    }
    std::vector<std::string> done;
    converter::BatchHooks hooks;
    hooks.converted = [&](const std::string& in, const std::string& out) {
        EXPECT_EQ(out, converter::OutputNameFor(in));
        EXPECT_FALSE(ModuleMapped()) << "the module is unloaded after each file";
        done.push_back(in);
    };
    converter::ConvertFiles(inputs, kModuleDir, hooks);
    EXPECT_EQ(done, inputs);
    for (const auto& in : inputs) {
        SCOPED_TRACE(in);
        const Bytes ours = WavData(converter::OutputNameFor(in));
        const Bytes reference = ReferencePcm(in);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_TRUE(ours == reference);
    }
}

TEST(Batch, MissingModuleEndsTheBatchBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string input = dir.File("a.ogg");
    MakeOgg(input, 1);
    try {
        converter::ConvertFiles({input}, dir.path().string() + "/", {});
        FAIL() << "no exception";
    } catch (const player::TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errModuleLoad);
        EXPECT_STREQ(e.what(), "Failed to load or initialize decoder module");
    }
    EXPECT_FALSE(fs::exists(dir.File("a.wav")));
}

TEST(Batch, RefusesToOverwriteItsInput) {
    TempDir dir;
    const std::string input = dir.File("already.wav");
    WriteFile(input, Bytes{1, 2, 3});
    EXPECT_THROW(converter::ConvertFiles({input}, kModuleDir, {}), converter::BatchError);
    EXPECT_EQ(ReadFile(input), (Bytes{1, 2, 3}));
}

TEST(Batch, FirstFailureStopsTheRest) {
    TempDir dir;
    const std::string good = dir.File("good.ogg");
    MakeOgg(good, 1);
    const std::string bad = dir.File("bad.ogg");
    WriteFile(bad, PatternBytes(5000));
    const std::string later = dir.File("later.ogg");
    MakeOgg(later, 2);
    try {
        converter::ConvertFiles({good, bad, later}, kModuleDir, {});
        FAIL() << "no exception";
    } catch (const player::TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errInput);
    }
    EXPECT_TRUE(fs::exists(dir.File("good.wav")));
    EXPECT_FALSE(fs::exists(dir.File("later.wav")));
}

// The command line as a user runs it.
struct CommandRun {
    int status;
    std::string out;
};

CommandRun RunCommand(const std::string& command) {
    CommandRun run{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    run.status = ::pclose(pipe);
    return run;
}

TEST(CommandLine, ConvertsFilesAndPrintsALineEach) {
    TempDir dir;
    MakeOgg(dir.File("one.ogg"), 1);
    MakeOgg(dir.File("two.ogg"), 2);
    const CommandRun run = RunCommand(BinPath("dmconvert") + " " + dir.File("one.ogg") + " " + dir.File("two.ogg"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, dir.File("one.ogg") + " -> " + dir.File("one.wav") + "\n" + dir.File("two.ogg") + " -> " +
                           dir.File("two.wav") + "\n");
    EXPECT_TRUE(WavData(dir.File("two.wav")) == ReferencePcm(dir.File("two.ogg")));
}

TEST(CommandLine, MissingModuleFailsWithTheMessage) {
    TempDir dir;
    fs::copy_file(BinPath("dmconvert"), dir.File("dmconvert"));
    MakeOgg(dir.File("a.ogg"), 1);
    const CommandRun run = RunCommand(dir.File("dmconvert") + " " + dir.File("a.ogg"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("Failed to load or initialize decoder module"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir.File("a.wav")));
}

TEST(CommandLine, WithoutFilesConvertsTheSample) {
    TempDir dir;
    for (const char* file : {"dmconvert", "vorbdec.dmod", "sample.ogg"}) fs::copy_file(BinPath(file), dir.File(file));
    const CommandRun run = RunCommand(dir.File("dmconvert"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(dir.File("sample.wav")), std::string::npos) << run.out;
    EXPECT_TRUE(WavData(dir.File("sample.wav")) == ReferencePcm(dir.File("sample.ogg")));
}

TEST(CommandLine, HelpAndUnknownOptions) {
    const CommandRun help = RunCommand(BinPath("dmconvert") + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: dmconvert"), std::string::npos);
    EXPECT_NE(RunCommand(BinPath("dmconvert") + " --frobnicate").status, 0);
}

}  // namespace

// The window's batch without a window: output names, several files in order
// against the reference decoder, the checks before a batch, and how each kind
// of failure ends it and what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "batch_plan.h"
#include "command_run.h"
#include "convert_batch.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "output_name.h"
#include "stream_fixture.h"
#include "temp_dir.h"
#include "vxa_exception.h"

using namespace testing_support;
using namespace converter_tests;
namespace fs = std::filesystem;

namespace {

// The folder is given with its closing slash, as in the other calls of ConvertFiles here.
const std::string kModuleDir = std::string(DMOD_BIN_DIR) + "/";

// Only the last extension gives way (a.b.ogg becomes a.b.wav), and a dot in a folder's name does
// not count as one. A name that is nothing but a dot and a word is taken as all extension, so
// .hidden becomes .wav.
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

// Looks for the module's file name in the list of mappings that Linux keeps for the process. If
// the list cannot be read the text is empty and the answer is false.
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
    // Called after each converted file, so the checks in it run between one file and the next,
    // while the batch is still going on.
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
        // Compared inside EXPECT_TRUE so that a difference does not print both sound buffers in
        // full.
        EXPECT_TRUE(ours == reference);
    }
    // Three inputs and three WAV files.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 6u) << "no temporary file stays";
}

TEST(Batch, MissingModuleEndsTheBatchBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string input = dir.File("a.ogg");
    MakeOgg(input, 1);
    try {
        // The module folder given is the test's own, which holds a.ogg and no module.
        converter::ConvertFiles({input}, dir.path().string() + "/", {});
        FAIL() << "no exception";
    } catch (const player::TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errModuleLoad);
        EXPECT_STREQ(e.what(), "Failed to load or initialize decoder module");
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"a.ogg"});
}

// Outputs that would overwrite an input or each other are refused before
// anything is converted, however the names are spelt.
TEST(Batch, CollidingOutputsRefuseTheBatchBeforeAnything) {
    TempDir dir;
    MakeOgg(dir.File("x.ogg"), 1);
    // Another extension, or the same in capitals, still leads to x.wav. Having x.ogg and x.OGG
    // side by side needs a file system that tells case apart.
    fs::copy_file(dir.File("x.ogg"), dir.File("x.oga"));
    fs::copy_file(dir.File("x.ogg"), dir.File("x.OGG"));
    WriteFile(dir.File("already.wav"), Bytes{1, 2, 3});
    fs::create_directory(dir.File("sub"));
    // Reaches x.OGG by way of sub, which therefore has to exist. The path's text differs from the
    // other entry's, but its output is the same x.wav.
    const std::string dotted = dir.path().string() + "/sub/../x.OGG";
    const std::vector<std::vector<std::string>> batches = {
        {dir.File("x.ogg"), dir.File("x.oga")},
        {dir.File("x.ogg"), dotted},
        {dir.File("x.ogg"), dir.File("x.ogg")},
        {dir.File("already.wav")},
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.back());
        EXPECT_THROW(converter::ConvertFiles(batch, kModuleDir, {}), converter::BatchError);
        // The first file of a batch has no fault of its own, yet it is not converted either.
        EXPECT_FALSE(fs::exists(dir.File("x.wav")));
    }
    EXPECT_EQ(ReadFile(dir.File("already.wav")), (Bytes{1, 2, 3}));

    // The plan marks the later of two files that share an output and leaves the earlier one free.
    // y.ogg does not exist on disk and is not refused for it: the plan looks at names that
    // collide.
    const auto plan = converter::PlanBatch({dir.File("x.ogg"), dir.File("y.ogg"), dir.File("x.oga")});
    EXPECT_EQ(plan[0].refusal, "");
    EXPECT_EQ(plan[1].refusal, "");
    EXPECT_EQ(plan[2].refusal, "the output " + dir.File("x.wav") + " is also the output of " + dir.File("x.ogg"));
}

// The batch with the stream-script module in the place of vorbdec.dmod.
class ScriptedBatch : public ::testing::Test {
protected:
    ScriptedBatch() { PutModule("stream_own", moduleDir, converter::kVorbisModuleFile); }

    // Writes the lines as a script under the given name in dir and answers the full path, ready to
    // be passed to ConvertFiles.
    std::string Stream(const std::string& name, const std::vector<std::string>& lines) {
        MakeStream(dir.File(name), lines);
        return dir.File(name);
    }

    TempDir dir;
    // Modules have a folder of their own, so that FolderEntries(dir) lists inputs and outputs
    // alone.
    TempDir modules;
    // Must stay declared after modules, since members are initialised in the order of their
    // declaration and this one is made from its path.
    std::string moduleDir = modules.path().string() + "/";
};

// A playback that ends with the module's error fails its file: the batch
// ends with that code, nothing is left under the output's name or a
// temporary one, and an older file of that name is untouched.
TEST_F(ScriptedBatch, PlaybackEndingWithAModuleErrorEndsTheBatch) {
    struct Case {
        std::vector<std::string> script;
        std::uint8_t code;
    };
    // The number after end-error is the module's error code. The errInput case has no frames on
    // purpose: once something has been converted, that error keeps the start of the file, as the
    // next test shows, while the other codes leave nothing even after 44100 frames.
    const Case cases[] = {
        {{"frames 44100", "end-error 3"}, errInternal},
        {{"frames 0", "end-error 5"}, errInput},
        {{"frames 44100", "end-error 7"}, errNoMemory},
        {{"frames 44100", "end-error 11"}, errNotInitialized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.back());
        const std::string failing = Stream("failing.ogg", c.script);
        // A good file behind the failing one; the folder's entries below show that it was not
        // converted.
        const std::string later = Stream("later.ogg", {"frames 1000"});
        WriteFile(dir.File("failing.wav"), Bytes{9, 9});
        try {
            converter::ConvertFiles({failing, later}, moduleDir, {});
            // Unlike FAIL, this does not leave the test, so the files on disk are still checked.
            ADD_FAILURE() << "no exception";
        } catch (const player::TVxaException& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"failing.ogg", "later.ogg", "failing.wav"}));
        EXPECT_EQ(ReadFile(dir.File("failing.wav")), (Bytes{9, 9}));
    }
}

// A stream whose input fails after its start keeps what was converted, as a
// well-formed WAV file, and still fails the batch, saying how far it got.
TEST_F(ScriptedBatch, InputFailingMidwayKeepsTheStartAndFails) {
    // The stream states 4000 ms but gives 44100 frames, one second, before it ends with errInput;
    // the message's 1.0 s of 4.0 s comes from these two.
    const std::string failing = Stream("failing.ogg", {"frames 44100", "duration 4000", "end-error 5"});
    const std::string later = Stream("later.ogg", {"frames 1000"});
    try {
        converter::ConvertFiles({failing, later}, moduleDir, {});
        ADD_FAILURE() << "no exception";
    } catch (const converter::ConversionError& e) {
        EXPECT_STREQ(e.what(), (failing + ": converted only up to 1.0 s of 4.0 s: Input stream failure").c_str());
    }
    const Bytes wav = ReadFile(dir.File("failing.wav"));
    // Stops here if the file is too short for the size field, which takes up bytes 4 to 7.
    ASSERT_GE(wav.size(), 8u);
    // A RIFF header states the length of what follows its first 8 bytes, so a file cut short
    // midway must have had this field brought up to date.
    EXPECT_EQ(Le32At(wav, 4), wav.size() - 8);
    EXPECT_TRUE(WavData(dir.File("failing.wav")) == StreamPcm(44100));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"failing.ogg", "later.ogg", "failing.wav"}));
}

TEST(Batch, FirstFailureStopsTheRest) {
    TempDir dir;
    const std::string good = dir.File("good.ogg");
    MakeOgg(good, 1);
    const std::string bad = dir.File("bad.ogg");
    // Bytes that are not an Ogg stream, so the second file fails with errInput between two good
    // ones.
    WriteFile(bad, PatternBytes(5000));
    const std::string later = dir.File("later.ogg");
    MakeOgg(later, 2);
    try {
        converter::ConvertFiles({good, bad, later}, kModuleDir, {});
        FAIL() << "no exception";
    } catch (const player::TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errInput);
    }
    // What was finished before the failure stays; the file after it is not begun.
    EXPECT_TRUE(fs::exists(dir.File("good.wav")));
    EXPECT_FALSE(fs::exists(dir.File("later.wav")));
}

}  // namespace

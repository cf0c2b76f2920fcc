// dmconvert and dmplay -o side by side: they write WAV files with the same
// code, so the same fault gets the same words, and a WAV input goes to the
// module that converts it at full speed. Also what dmconvert -j does with a
// module of one shared instance, and its progress line and interruption on a
// terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "child_process.h"
#include "command_run.h"
#include "module_api.h"
#include "module_catalog.h"
#include "module_instances.h"
#include "ogg_fixture.h"
#include "output_name.h"
#include "stream_fixture.h"
#include "temp_dir.h"

using namespace testing_support;
using namespace converter_tests;
namespace fs = std::filesystem;

namespace {

// dmconvert and dmplay copied into dir with the built modules and the
// stream-module variants given, so that they find those and no others.
struct Programs {
    std::string dmconvert;
    std::string dmplay;
};

Programs PutPrograms(const TempDir& dir, const std::vector<std::string>& builtModules,
                     const std::vector<std::string>& streamVariants = {}) {
    for (const char* program : {"dmconvert", "dmplay"}) fs::copy_file(BinPath(program), dir.File(program));
    for (const auto& module : builtModules) fs::copy_file(BinPath(module), dir.File(module));
    for (const auto& variant : streamVariants) PutModule(variant, dir.path().string(), variant + ".dmod");
    return {"env -u DMOD_PATH " + dir.File("dmconvert"), "env -u DMOD_PATH " + dir.File("dmplay")};
}

// What ffmpeg decodes from a file: the PCM a conversion must give.
Bytes FfmpegPcm(const std::string& file) {
    const std::string raw = file + ".raw";
    const CommandRun run = RunCommand("ffmpeg -v error -y -i '" + file + "' -f s16le '" + raw + "'");
    if (run.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + run.out);
    Bytes pcm = ReadFile(raw);
    fs::remove(raw);
    return pcm;
}

TEST(SharedCode, TheSameFaultGetsTheSameWordsInBothPrograms) {
    TempDir dir;
    const Programs programs = PutPrograms(dir, {"vorbdec.dmod"}, {"stream_own"});
    WriteFile(dir.File("empty.ogg"), {});
    fs::create_directory(dir.File("folder.ogg"));
    WriteFile(dir.File("noise.ogg"), PatternBytes(5000));
    WriteFile(dir.File("notes.xyz"), PatternBytes(100));
    const std::string ends = "end-error 5";
    MakeStream(dir.File("known.tone"), {"frames 44100", "duration 4000", ends});
    MakeStream(dir.File("whole.tone"), {"frames 44100", ends});
    // DmGetSize answers -1: the module cannot tell.
    MakeStream(dir.File("unknown.tone"), {"frames 44100", "duration 4294967295", ends});
    MakeStream(dir.File("good.tone"), {"frames 1000"});
    fs::create_directory(dir.File("good.wav"));
    struct Case {
        std::string file;
        std::string cause;
        bool keepsStart = false;  // the WAV file holds the stream up to the failure
    };
    const std::string reached = "converted only up to 1.0 s";
    const Case cases[] = {
        {"missing.ogg", "No such file or directory"},
        {"empty.ogg", "empty file"},
        {"folder.ogg", "Is a directory"},
        {"noise.ogg", "no module can read it (tried Ogg Vorbis Audio): Input stream failure"},
        {"notes.xyz", "no decoder module reads .xyz files (looked in " + dir.path().string() + "/)"},
        {"known.tone", reached + " of 4.0 s: Input stream failure", true},
        {"whole.tone", reached + " of 1.0 s: Input stream failure", true},
        {"unknown.tone", reached + " (length unknown): Input stream failure", true},
        {"good.tone", "cannot write " + dir.File("good.wav") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = dir.File(c.file);
        const std::string converted = converter::OutputNameFor(input);
        const CommandRun convert = RunCommand(programs.dmconvert + " " + input);
        EXPECT_EQ(convert.exitCode, 1);
        EXPECT_EQ(convert.out, "dmconvert: " + input + ": " + c.cause + "\n");

        const std::string played = c.file == "good.tone" ? converted : dir.File("played.wav");
        const CommandRun play = RunCommand(programs.dmplay + " -o " + played + " " + input);
        EXPECT_EQ(play.exitCode, 1);
        EXPECT_EQ(play.out, "dmplay: " + input + ": " + c.cause + "\n");

        if (!c.keepsStart) {
            EXPECT_TRUE(!fs::exists(played) || fs::is_directory(played));
            continue;
        }
        EXPECT_TRUE(WavData(converted) == StreamPcm(44100));
        EXPECT_TRUE(WavData(played) == StreamPcm(44100));
        fs::remove(converted);
        fs::remove(played);
    }
}

// The wave module sleeps after each block it writes to a file; the FFmpeg
// module, which claims WAV files too, writes at full speed. A conversion
// takes the FFmpeg module when both are there, the wave module when it is
// the only one; playing to the device keeps the wave module first.
TEST(SharedCode, AWavFileIsConvertedByAModuleThatDoesNotPaceItsOutput) {
    struct Case {
        std::vector<std::string> modules;
        std::vector<std::string> conversionOrder;
        std::vector<std::string> playbackOrder;
    };
    const Case cases[] = {
        {{"riffdec.dmod", "ffdec.dmod"}, {"FFmpeg Audio", "Wave Audio"}, {"Wave Audio", "FFmpeg Audio"}},
        {{"riffdec.dmod"}, {"Wave Audio"}, {"Wave Audio"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modules.size());
        TempDir dir;
        const Programs programs = PutPrograms(dir, c.modules);
        const auto catalog = player::ModuleCatalog::Scan({dir.path().string()});
        const auto names = [&](player::ModuleUse use) {
            std::vector<std::string> found;
            for (const auto& module : catalog.CandidatesFor("x.wav", use)) found.push_back(module.name);
            return found;
        };
        EXPECT_EQ(names(player::ModuleUse::FileConversion), c.conversionOrder);
        EXPECT_EQ(names(player::ModuleUse::Playback), c.playbackOrder);

        const std::string input = dir.File("tone.wav");
        ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -ac 2 -ar 44100 " + input)
                      .exitCode,
                  0);
        const Bytes pcm = FfmpegPcm(input);
        ASSERT_EQ(pcm.size(), 3u * 44100 * 4);
        fs::create_directory(dir.File("out"));
        const CommandRun converted = RunCommand(programs.dmconvert + " -o " + dir.File("out") + " " + input);
        EXPECT_EQ(converted.exitCode, 0) << converted.out;
        EXPECT_TRUE(WavData(dir.File("out/tone.wav")) == pcm);

        const std::string played = dir.File("played.wav");
        const CommandRun play = RunCommand(programs.dmplay + " -o " + played + " " + input);
        EXPECT_EQ(play.exitCode, 0) << play.out;
        EXPECT_EQ(play.out, "Wrote " + played + " from " + input + " (" + c.conversionOrder.front() + ", 0:03.0)\n");
        EXPECT_TRUE(WavData(played) == pcm);
    }
}

// A module that answers every DmInitModule with its one live instance: two
// conversions at once would drive that one instance together.
TEST(SharedCode, AModuleOfOneSharedInstanceConvertsOneFileAtATime) {
    EXPECT_TRUE(converter::HasSingleInstance(StreamModule("stream_shared")));
    EXPECT_FALSE(converter::HasSingleInstance(StreamModule("stream_own")));
    EXPECT_FALSE(converter::HasSingleInstance("/nowhere/none.dmod"));

    TempDir dir;
    const Programs programs = PutPrograms(dir, {}, {"stream_shared"});
    std::string args;
    std::string lines;
    for (int i = 0; i < 4; ++i) {
        const std::string input = dir.File("f" + std::to_string(i) + ".tone");
        MakeStream(input, {"frames " + std::to_string(20000 + i), "pace 2"});
        args += " " + input;
        lines += input + " -> " + converter::OutputNameFor(input) + "\n";
    }
    const CommandRun run = RunCommand(programs.dmconvert + " -j 4" + args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, lines);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(WavData(dir.File("f" + std::to_string(i) + ".wav")) == StreamPcm(20000 + i)) << i;
    }
}

// On a terminal: the progress line counts the files finished, in whatever
// order they finish; Ctrl-C names the WAV files that were written.
TEST(SharedCode, ProgressCountsFinishedFilesAndAnInterruptionNamesTheWrittenOnes) {
    TempDir dir;
    PutPrograms(dir, {}, {"stream_own"});
    // The first file runs until the interruption; the others finish meanwhile.
    MakeStream(dir.File("slow.tone"), {"frames 44100000", "pace 20"});
    std::vector<std::string> args{"-j", "2", dir.File("slow.tone")};
    std::string written;
    for (const char* name : {"a", "b", "c"}) {
        MakeStream(dir.File(std::string(name) + ".tone"), {"frames 1000"});
        args.push_back(dir.File(std::string(name) + ".tone"));
        written += (written.empty() ? " " : ", ") + dir.File(std::string(name) + ".wav");
    }
    dmplay_testing::PtyChild child(dir.File("dmconvert"), args, {"DMOD_PATH="});
    EXPECT_TRUE(child.ReadUntil([](const std::string& out) { return out.find("3 of 4 done") != std::string::npos; }))
        << child.output();
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    const auto status = child.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
    EXPECT_NE(child.output().find("dmconvert: interrupted after writing" + written + "\r\n"), std::string::npos)
        << child.output();
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"a.tone", "a.wav", "b.tone", "b.wav", "c.tone", "c.wav",
                                                                "dmconvert", "dmplay", "slow.tone", "stream_own.dmod"}));
}

// dmplay -o on a terminal, ended by Ctrl-C typed there: the terminal gets its
// mode back, the temporary file goes and an older file stays as it was.
TEST(SharedCode, CtrlCInDmplayWritingAFileLeavesTheOldFileAndTheTerminal) {
    TempDir dir;
    PutPrograms(dir, {}, {"stream_own"});
    MakeStream(dir.File("slow.tone"), {"frames 44100000", "pace 20"});
    const Bytes old{'o', 'l', 'd'};
    WriteFile(dir.File("old.wav"), old);
    const std::set<std::string> before = FolderEntries(dir.path());
    dmplay_testing::PtyChild child(dir.File("dmplay"), {"-o", dir.File("old.wav"), dir.File("slow.tone")},
                                   {"DMOD_PATH="});
    // The status line shows the playback under way, into the temporary file.
    EXPECT_TRUE(child.ReadUntil([](const std::string& out) { return out.find("Own Stream") != std::string::npos; }))
        << child.output();
    EXPECT_EQ(FolderEntries(dir.path()).size(), before.size() + 1);
    child.Type("\x03");
    const auto status = child.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
    EXPECT_EQ(child.Mode().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(FolderEntries(dir.path()), before);
    EXPECT_EQ(ReadFile(dir.File("old.wav")), old);
}

}  // namespace

// dmconvert as a user runs it: its lines, its messages for each kind of
// failure, and what it leaves on disk when it fails, is interrupted or fills
// the disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "command_run.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "output_name.h"
#include "stream_fixture.h"
#include "temp_dir.h"
#include "wav_file.h"

extern char** environ;

using namespace testing_support;
using namespace converter_tests;
namespace fs = std::filesystem;

namespace {

const std::string kDmconvert = BinPath("dmconvert");

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// dmconvert copied into dir with the built modules given, so that it finds
// those and no others; answers the command that runs it.
std::string PutProgram(const TempDir& dir, const std::vector<std::string>& builtModules) {
    fs::copy_file(kDmconvert, dir.File("dmconvert"));
    for (const auto& module : builtModules) fs::copy_file(BinPath(module), dir.File(module));
    return "env -u DMOD_PATH " + dir.File("dmconvert");
}

TEST(CommandLine, ConvertsFilesAndPrintsALineEach) {
    TempDir dir;
    MakeOgg(dir.File("one.ogg"), 1);
    MakeOgg(dir.File("two.ogg"), 2);
    const CommandRun run = RunCommand(kDmconvert + " " + dir.File("one.ogg") + " " + dir.File("two.ogg"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, dir.File("one.ogg") + " -> " + dir.File("one.wav") + "\n" + dir.File("two.ogg") + " -> " +
                           dir.File("two.wav") + "\n");
    EXPECT_TRUE(WavData(dir.File("two.wav")) == ReferencePcm(dir.File("two.ogg")));
}

TEST(CommandLine, WithoutAModuleForTheFileSaysWhereItLooked) {
    TempDir dir;
    const std::string dmconvert = PutProgram(dir, {});
    MakeOgg(dir.File("a.ogg"), 1);
    const CommandRun run = RunCommand(dmconvert + " " + dir.File("a.ogg"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "dmconvert: " + dir.File("a.ogg") + ": no decoder module reads .ogg files (looked in " +
                                      dir.path().string() + "/"))
        << run.out;
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"a.ogg", "dmconvert"}));
}

// The module is chosen by the file's extension among the modules beside the
// program: the format's own module first (the one claiming fewer
// extensions), the next one only when a module cannot read the file.
TEST(CommandLine, ChoosesTheModuleByTheExtension) {
    TempDir dir;
    const std::string dmconvert = PutProgram(dir, {"vorbdec.dmod"});
    PutModule("stream_own", dir.path().string(), "stream_own.dmod");
    PutModule("stream_any", dir.path().string(), "stream_any.dmod");
    MakeOgg(dir.File("real.ogg"), 1);
    struct Case {
        std::string file;
        std::vector<std::string> script;  // none: the file is made otherwise
        std::string failure;              // none: converted
    };
    const Case cases[] = {
        {"own.tone", {"frames 1000", "refuse open 7 Any Stream"}, ""},
        {"open-refused.tone", {"frames 1000", "refuse open 5 Own Stream"}, ""},
        {"init-refused.tone", {"frames 1000", "refuse init Own Stream"}, ""},
        {"other-code.tone", {"frames 1000", "refuse open 7 Own Stream"}, "Not enough memory to perform an operation"},
        {"unreadable.tone", {"refuse open 5"}, "no module can read it (tried Own Stream, Any Stream): Input stream failure"},
        {"script.ogg", {"frames 1000"}, ""},
        {"real.ogg", {}, ""},
        {"a.xyz", {"frames 1000"}, "no decoder module reads .xyz files (looked in " + dir.path().string() + "/)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.script.empty()) MakeStream(dir.File(c.file), c.script);
        const std::string output = converter::OutputNameFor(dir.File(c.file));
        const CommandRun run = RunCommand(dmconvert + " " + dir.File(c.file));
        if (!c.failure.empty()) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "dmconvert: " + dir.File(c.file) + ": " + c.failure + "\n");
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out, dir.File(c.file) + " -> " + output + "\n");
        EXPECT_TRUE(WavData(output) == (c.script.empty() ? ReferencePcm(dir.File(c.file)) : StreamPcm(1000)));
    }
}

TEST(CommandLine, FindsModulesInTheFoldersOfDmodPath) {
    TempDir dir;
    TempDir modules;
    fs::copy_file(kDmconvert, dir.File("dmconvert"));
    PutModule("stream_own", modules.path().string(), "stream_own.dmod");
    MakeStream(dir.File("x.tone"), {"frames 1000"});
    const CommandRun run =
        RunCommand("DMOD_PATH=/nowhere:" + modules.path().string() + " " + dir.File("dmconvert") + " " + dir.File("x.tone"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(WavData(dir.File("x.wav")) == StreamPcm(1000));
}

// The libraries the process pid loaded, from the loader's trace of it
// (LD_DEBUG=files): the lines "  PID:\tfile=NAME [0];  needed by ...".
std::set<std::string> LoadedBy(const std::string& trace, const std::string& pid) {
    std::set<std::string> files;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, pid.size() + 1, pid + ":") != 0) continue;
        const auto file = line.find("file=");
        if (file != std::string::npos) files.insert(line.substr(file + 5, line.find_first_of(" [", file) - file - 5));
    }
    return files;
}

// With every module beside it, a conversion loads the one module that claims
// the file and not the libraries the others bring (FFmpeg): the modules are
// learned in processes of their own and then remembered in the registry. A
// missing file is reported without trying the further modules.
TEST(CommandLine, LoadsOnlyTheModuleThatClaimsTheFile) {
    TempDir dir;
    const std::string dmconvert =
        PutProgram(dir, {"riffdec.dmod", "vorbdec.dmod", "ffdec.dmod", "asfdec.dmod", "libwmareader.so"});
    MakeOgg(dir.File("a.ogg"), 1);
    const struct {
        const char* run;
        const char* file;
        int exitCode;
    } runs[] = {{"learning", "a.ogg", 0}, {"from the registry", "a.ogg", 0}, {"a missing file", "missing.ogg", 1}};
    for (const auto& [run, file, exitCode] : runs) {
        TempDir trace;
        const CommandRun conversion = RunCommand("DMOD_REGISTRY=" + dir.File("registry") + " LD_DEBUG=files LD_DEBUG_OUTPUT=" +
                                                 trace.File("ld") + " " + dmconvert + " -o " + trace.path().string() +
                                                 " " + dir.File(file));
        EXPECT_EQ(conversion.exitCode, exitCode) << run << ": " << conversion.out;
        std::size_t traced = 0;
        for (const auto& entry : fs::directory_iterator(trace.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ld.", 0) != 0) continue;
            std::ifstream in(entry.path());
            const std::set<std::string> loaded =
                LoadedBy(std::string(std::istreambuf_iterator<char>(in), {}), name.substr(3));
            if (!std::any_of(loaded.begin(), loaded.end(), [](const std::string& f) { return Contains(f, "vorbdec.dmod"); })) continue;
            ++traced;
            for (const auto& file : loaded) {
                EXPECT_FALSE(Contains(file, "libavcodec") || Contains(file, "libavformat") || Contains(file, "ffdec.dmod") ||
                             Contains(file, "asfdec.dmod"))
                    << run << ": " << file;
            }
        }
        EXPECT_EQ(traced, 1u) << run;
    }
}

// A module that crashes when loaded is named in one warning, on the run that
// first finds it, and the conversion goes on with the others.
TEST(CommandLine, AModuleCrashingWhenLoadedIsSkippedWithOneWarning) {
    TempDir dir;
    const std::string dmconvert = "DMOD_REGISTRY=" + dir.File("registry") + " " + PutProgram(dir, {"vorbdec.dmod"});
    fs::copy_file(TestModulePath("learning_crash_on_load.dmod"), dir.File("crash.dmod"));
    MakeOgg(dir.File("a.ogg"), 1);
    const std::string warning = "dmconvert: warning: skipped " + dir.File("crash.dmod") + ": crashed while being loaded";
    for (const bool first : {true, false}) {
        const CommandRun run = RunCommand(dmconvert + " -q " + dir.File("a.ogg"));
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(Contains(run.out, warning), first) << run.out;
        EXPECT_TRUE(WavData(dir.File("a.wav")) == ReferencePcm(dir.File("a.ogg")));
    }
}

// A file without an extension, or with one no module claims, is read by the
// module that recognises it by its content.
TEST(CommandLine, ContentDecidesWhereTheNameDoesNot) {
    TempDir dir;
    const Bytes pcm = PatternBytes(4 * 4410);
    for (const char* name : {"tone", "tone.data"}) {
        SCOPED_TRACE(name);
        WriteFile(dir.File(name), CanonicalWav({}, pcm));
        fs::create_directory(dir.File("out"));
        const CommandRun run = RunCommand(kDmconvert + " -o " + dir.File("out") + " " + dir.File(name));
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(WavData(dir.File("out/tone.wav")) == pcm);
        fs::remove_all(dir.File("out"));
    }
}

// A command line the program cannot act on gets one line that points to
// --help, not the whole help; no file at all is such a command line.
TEST(CommandLine, HelpAndCommandLineMistakes) {
    const CommandRun help = RunCommand(kDmconvert + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.out, "usage: dmconvert"));
    struct Case {
        std::string args;
        std::string line;
    };
    const Case cases[] = {
        {"", "usage: dmconvert [-j N] [-o DIR] [-k] [-q] FILE... | dmconvert -c FILE"},
        {"-k -q", "usage: dmconvert [-j N] [-o DIR] [-k] [-q] FILE... | dmconvert -c FILE"},
        {"-c a.ogg b.ogg", "dmconvert: -c converts one FILE"},
        {"-c -o . a.ogg", "dmconvert: -c and -o exclude each other"},
        {"-", "dmconvert: standard input (-) converts only with -c"},
        {"--frobnicate x.ogg", "dmconvert: unknown option --frobnicate"},
        {"-j 0 x.ogg", "dmconvert: -j wants a number of files from 1 to 1024"},
        {"-j x x.ogg", "dmconvert: -j wants a number of files from 1 to 1024"},
        {"-j", "dmconvert: -j wants a number of files from 1 to 1024"},
        {"--jobs=-3 x.ogg", "dmconvert: -j wants a number of files from 1 to 1024"},
        {"-o", "dmconvert: -o wants a folder"},
        {"-o '' x.ogg", "dmconvert: -o wants a folder"},
    };
    // Nothing is converted, not even a sample beside the program.
    TempDir dir;
    for (const char* file : {"dmconvert", "vorbdec.dmod", "sample.ogg"}) fs::copy_file(BinPath(file), dir.File(file));
    const std::set<std::string> before = FolderEntries(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandRun run = RunCommand("cd " + dir.path().string() + " && ./dmconvert " + c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, c.line + " (see --help)\n");
    }
    EXPECT_EQ(FolderEntries(dir.path()), before);
}

// Each failure names the file and its cause in the system's words where the
// module has only its code. The first failure stops the batch (one file at a
// time: no other has started yet); -k goes on.
TEST(CommandLine, FailuresNameTheFileAndTheCause) {
    TempDir dir;
    const std::string dmconvert = PutProgram(dir, {"vorbdec.dmod"});
    MakeOgg(dir.File("later.ogg"), 2);
    fs::create_directory(dir.File("folder.ogg"));
    WriteFile(dir.File("empty.ogg"), {});
    WriteFile(dir.File("noise.ogg"), PatternBytes(5000));
    MakeOgg(dir.File("blocked.ogg"), 3);
    fs::create_directory(dir.File("blocked.wav"));
    const std::pair<std::string, std::string> cases[] = {
        {"missing.ogg", "No such file or directory"},
        {"folder.ogg", "Is a directory"},
        {"empty.ogg", "empty file"},
        {"noise.ogg", "no module can read it (tried Ogg Vorbis Audio): Input stream failure"},
        {"blocked.ogg", "cannot write " + dir.File("blocked.wav") + ": Is a directory"},
    };
    for (const auto& [name, cause] : cases) {
        SCOPED_TRACE(name);
        const std::string line = "dmconvert: " + dir.File(name) + ": " + cause + "\n";
        const std::string files = dir.File(name) + " " + dir.File("later.ogg");
        const CommandRun stopped = RunCommand(dmconvert + " -j 1 " + files);
        EXPECT_EQ(stopped.exitCode, 1);
        EXPECT_EQ(stopped.out, line + "dmconvert: 1 more file not converted (-k goes on after a failure)\n");
        EXPECT_FALSE(fs::exists(dir.File("later.wav")));

        const CommandRun going = RunCommand(dmconvert + " -k " + files);
        EXPECT_EQ(going.exitCode, 1);
        EXPECT_EQ(going.out, line + dir.File("later.ogg") + " -> " + dir.File("later.wav") +
                                 "\ndmconvert: 1 of 2 files not converted\n");
        EXPECT_TRUE(fs::exists(dir.File("later.wav")));
        fs::remove(dir.File("later.wav"));
    }
}

// Two files that would write the same WAV file: the second is refused before
// anything is converted; with -k the others are converted.
TEST(CommandLine, CollidingOutputsAreRefusedFirst) {
    TempDir dir;
    MakeOgg(dir.File("x.ogg"), 1);
    MakeOgg(dir.File("x.oga"), 2);
    const std::string refusal =
        "dmconvert: " + dir.File("x.oga") + ": the output " + dir.File("x.wav") + " is also the output of " +
        dir.File("x.ogg") + "\n";
    const std::string files = dir.File("x.ogg") + " " + dir.File("x.oga");
    const CommandRun stopped = RunCommand(kDmconvert + " " + files);
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(stopped.out, refusal);
    EXPECT_FALSE(fs::exists(dir.File("x.wav")));

    const CommandRun going = RunCommand(kDmconvert + " -k " + files);
    EXPECT_EQ(going.exitCode, 1);
    EXPECT_EQ(going.out, refusal + dir.File("x.ogg") + " -> " + dir.File("x.wav") +
                             "\ndmconvert: 1 of 2 files not converted\n");
    EXPECT_TRUE(WavData(dir.File("x.wav")) == ReferencePcm(dir.File("x.ogg")));
}

// A file named on the command line is never written, whatever name or link
// reaches it and whether or not its own conversion goes ahead (-k).
TEST(CommandLine, AnInputIsNeverAnOutput) {
    TempDir dir;
    MakeOgg(dir.File("a.ogg"), 1);
    const Bytes old{'o', 'l', 'd'};
    WriteFile(dir.File("a.wav"), old);
    fs::create_symlink(dir.File("a.wav"), dir.File("link.wav"));
    fs::create_hard_link(dir.File("a.wav"), dir.File("hard.wav"));
    const std::string self = " would overwrite the input\n";
    for (const char* other : {"a.wav", "link.wav", "hard.wav", "./a.wav"}) {
        SCOPED_TRACE(other);
        const std::string input = dir.File(other);
        const CommandRun run = RunCommand(kDmconvert + " -k " + dir.File("a.ogg") + " " + input);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "dmconvert: " + dir.File("a.ogg") + ": the output " + dir.File("a.wav") +
                               " would overwrite the input " + input + "\ndmconvert: " + input + ": the output " +
                               input + self + "dmconvert: 2 of 2 files not converted\n");
        EXPECT_EQ(ReadFile(dir.File("a.wav")), old);
    }
}

// A stream that fails midway: the WAV holds what was converted, well-formed,
// and the file is reported with how far it got.
TEST(CommandLine, InputFailingMidwayKeepsTheStartAndFails) {
    TempDir dir;
    const std::string dmconvert = PutProgram(dir, {});
    PutModule("stream_own", dir.path().string(), "stream_own.dmod");
    MakeStream(dir.File("x.tone"), {"frames 44100", "duration 4000", "end-error 5"});
    const CommandRun run = RunCommand(dmconvert + " " + dir.File("x.tone"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "dmconvert: " + dir.File("x.tone") + ": converted only up to 1.0 s of 4.0 s: Input stream failure\n");
    EXPECT_TRUE(WavData(dir.File("x.wav")) == StreamPcm(44100));
}

// Needs the Ogg Vorbis module to end a chain whose later link changes the
// format with errInput: the first link is kept and the file reported.
TEST(CommandLine, ChainChangingFormatIsReportedUpToTheChange) {
    TempDir dir;
    MakeOgg(dir.File("first.ogg"), 1, 44100);
    MakeOgg(dir.File("second.ogg"), 2, 22050, PcmFormat{1, 2, 22050, 16});
    WriteFile(dir.File("chain.ogg"), [&] {
        Bytes chain = ReadFile(dir.File("first.ogg"));
        const Bytes second = ReadFile(dir.File("second.ogg"));
        chain.insert(chain.end(), second.begin(), second.end());
        return chain;
    }());
    const CommandRun run = RunCommand(kDmconvert + " " + dir.File("chain.ogg"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "dmconvert: " + dir.File("chain.ogg") + ": converted only up to 1.0 s")) << run.out;
    EXPECT_TRUE(WavData(dir.File("chain.wav")) == ReferencePcm(dir.File("first.ogg")));
}

// The commands that write out/x.wav from out/x.ogg: dmconvert, and dmplay
// with -o, which writes its WAV file the same way.
std::vector<std::pair<std::string, std::string>> WavWriters(const std::string& out) {
    return {{"dmconvert", kDmconvert + " " + out + "/x.ogg"},
            {"dmplay", BinPath("dmplay") + " -o " + out + "/x.wav " + out + "/x.ogg"}};
}

// A conversion ended by a signal leaves neither a file of the final name nor
// a temporary one; an older file of the final name is untouched.
TEST(CommandLine, SignalLeavesNoFileBehind) {
    TempDir dir;
    MakeOgg(dir.File("x.ogg"), 1, 60 * 44100);
    for (const auto& [program, command] : WavWriters(dir.path().string())) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(program + " " + std::to_string(signal));
            WriteFile(dir.File("x.wav"), Bytes{1, 2, 3});
            const std::set<std::string> before = FolderEntries(dir.path());
            std::vector<std::string> argv{"/bin/sh", "-c", "exec " + command};
            std::vector<char*> args{argv[0].data(), argv[1].data(), argv[2].data(), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
            // Mid-file: once a new file has grown or the old one has changed.
            const auto writing = [&] {
                for (const auto& entry : fs::directory_iterator(dir.path())) {
                    const std::string name = entry.path().filename().string();
                    std::error_code error;
                    if (before.count(name) == 0 && fs::file_size(entry.path(), error) > 100000) return true;
                }
                return ReadFile(dir.File("x.wav")) != Bytes{1, 2, 3};
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!writing() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ASSERT_EQ(::kill(pid, signal), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
            EXPECT_EQ(FolderEntries(dir.path()), before);
            EXPECT_EQ(ReadFile(dir.File("x.wav")), (Bytes{1, 2, 3}));
        }
    }
}

// A disk that fills up midway: the failure is named in the system's words,
// no file of the final name or temporary file stays, an older one is
// untouched. wrap runs a shell script in a setting where writes fail.
void ExpectFullDiskLeavesNoFile(const std::function<std::string(const std::string& out, const std::string& script)>& wrap,
                                const std::string& cause) {
    TempDir dir;
    MakeOgg(dir.File("x.ogg"), 1, 10 * 44100);
    const std::string out = dir.File("out");
    fs::create_directory(out);
    for (const auto& [program, command] : WavWriters(out)) {
        SCOPED_TRACE(program);
        const std::string script = "cp " + dir.File("x.ogg") + " " + out + "/ && printf old > " + out + "/x.wav && " +
                                   command + "; echo status $?; ls -A " + out + "; cat " + out + "/x.wav";
        const CommandRun run = RunCommand(wrap(out, script));
        EXPECT_EQ(run.out, program + ": " + out + "/x.ogg: cannot write " + out + "/x.wav: " + cause +
                               "\nstatus 1\nx.ogg\nx.wav\nold");
    }
}

TEST(CommandLine, FileSizeLimitLeavesNoFileBehind) {
    ExpectFullDiskLeavesNoFile(
        [](const std::string&, const std::string& script) { return "bash -c 'ulimit -f 512 && " + script + "'"; },
        "File too large");
}

TEST(CommandLine, FullFileSystemLeavesNoFileBehind) {
    if (RunCommand("unshare -rm true").exitCode != 0) GTEST_SKIP() << "no mount namespace here (unshare -rm)";
    ExpectFullDiskLeavesNoFile(
        [](const std::string& out, const std::string& script) {
            return "unshare -rm sh -c 'mount -t tmpfs -o size=400k tmpfs " + out + " && " + script + "'";
        },
        "No space left on device");
}

// Several files at a time, each with a module instance of its own: the
// lines still come in the order of the files, a damaged file among good ones
// is reported while the good ones are all written, and the exit status is
// non-zero.
TEST(CommandLine, ParallelFilesReportInOrder) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
        names.push_back("f" + std::to_string(i) + ".ogg");
        // The first file is the longest: it finishes last.
        MakeOgg(dir.File(names.back()), static_cast<std::uint32_t>(i + 1), i == 0 ? 8 * 44100 : 44100);
    }
    const std::string damaged = dir.File("damaged.ogg");
    Bytes broken = ReadFile(dir.File("f1.ogg"));
    broken.resize(200);
    WriteFile(damaged, broken);
    struct Case {
        std::string options;
        std::vector<std::string> files;  // damaged where it is ""
    };
    const Case cases[] = {
        {"-j 4 -k", {"f0.ogg", "f1.ogg", "f2.ogg", "", "f3.ogg", "f4.ogg", "f5.ogg", "f6.ogg"}},
        // Without -k: the damaged file last, so every good one has started before it fails.
        {"-j 4", {"f0.ogg", "f1.ogg", "f2.ogg", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string args;
        for (const auto& name : c.files) args += " " + (name.empty() ? damaged : dir.File(name));
        const CommandRun run = RunCommand(kDmconvert + " " + c.options + args);
        EXPECT_EQ(run.exitCode, 1);
        std::istringstream lines(run.out);
        for (const auto& name : c.files) {
            std::string line;
            std::getline(lines, line);
            const std::string input = dir.File(name);
            if (name.empty()) {
                EXPECT_EQ(line.rfind("dmconvert: " + damaged + ": ", 0), 0u) << line;
            } else {
                EXPECT_EQ(line, input + " -> " + converter::OutputNameFor(input));
            }
        }
        for (const auto& name : c.files) {
            if (name.empty()) continue;
            const std::string output = converter::OutputNameFor(dir.File(name));
            EXPECT_TRUE(WavData(output) == ReferencePcm(dir.File(name))) << name;
            fs::remove(output);
        }
        EXPECT_FALSE(fs::exists(dir.File("damaged.wav")));
    }
}

// Without -k a failure starts no further file; the files already running
// finish and are reported.
TEST(CommandLine, ParallelFailureStartsNoFurtherFile) {
    TempDir dir;
    const std::string dmconvert = PutProgram(dir, {});
    PutModule("stream_own", dir.path().string(), "stream_own.dmod");
    MakeStream(dir.File("fails.tone"), {"frames 44100", "pace 20", "end-error 3"});
    MakeStream(dir.File("long.tone"), {"frames 176400", "pace 20"});
    for (const char* name : {"a.tone", "b.tone", "c.tone"}) MakeStream(dir.File(name), {"frames 1000"});
    const CommandRun run = RunCommand(dmconvert + " -j 2" + " " + dir.File("fails.tone") + " " + dir.File("long.tone") +
                                      " " + dir.File("a.tone") + " " + dir.File("b.tone") + " " + dir.File("c.tone"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "dmconvert: " + dir.File("fails.tone") + ": Internal decoder error\n" + dir.File("long.tone") +
                           " -> " + dir.File("long.wav") +
                           "\ndmconvert: 3 more files not converted (-k goes on after a failure)\n");
    EXPECT_TRUE(WavData(dir.File("long.wav")) == StreamPcm(176400));
    EXPECT_EQ(FolderEntries(dir.path()).count("a.wav"), 0u);
}

// -o puts the WAV files into a folder of their own (where files of the same
// name from different folders collide); -q prints failures only.
TEST(CommandLine, OutputFolderAndQuiet) {
    TempDir dir;
    for (const char* folder : {"a", "b", "out"}) fs::create_directory(dir.File(folder));
    MakeOgg(dir.File("a/x.ogg"), 1);
    MakeOgg(dir.File("a/y.ogg"), 2);
    MakeOgg(dir.File("b/x.ogg"), 3);
    const CommandRun run = RunCommand(kDmconvert + " -q -o " + dir.File("out") + " " + dir.File("a/x.ogg") + " " +
                                      dir.File("a/y.ogg"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FolderEntries(dir.File("out")), (std::set<std::string>{"x.wav", "y.wav"}));
    EXPECT_TRUE(WavData(dir.File("out/y.wav")) == ReferencePcm(dir.File("a/y.ogg")));
    EXPECT_EQ(FolderEntries(dir.File("a")), (std::set<std::string>{"x.ogg", "y.ogg"}));

    const CommandRun collide = RunCommand(kDmconvert + " -q -o " + dir.File("out") + " " + dir.File("a/x.ogg") + " " +
                                          dir.File("b/x.ogg"));
    EXPECT_EQ(collide.exitCode, 1);
    EXPECT_EQ(collide.out, "dmconvert: " + dir.File("b/x.ogg") + ": the output " + dir.File("out/x.wav") +
                               " is also the output of " + dir.File("a/x.ogg") + "\n");

    const CommandRun missing = RunCommand(kDmconvert + " -o " + dir.File("nowhere") + " " + dir.File("a/x.ogg"));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "dmconvert: " + dir.File("nowhere") + ": No such file or directory\n");
}

}  // namespace

// The conformance checker run as its users run it: every module we ship keeps
// every rule with a sample of its own format, and a module that breaks one
// rule fails, with that rule named and what the checker saw.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "module_api.h"
#include "module_catalog.h"
#include "ogg_fixture.h"
#include "run_program.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "wav_file.h"

using osmsetup_test::ProgramRun;
using osmsetup_test::RunProgram;
using testing_support::TempDir;

namespace {

// The modules we ship, one line each: the checker gets a sample in the first
// format the module claims.
const char* const kShippedModules[] = {"riffdec.dmod", "mp3dec.dmod",  "opusdec.dmod", "vorbdec.dmod",
                                       "flacdec.dmod",  "ffdec.dmod",   "asfdec.dmod"};

// Four seconds of a tone, long enough for the reposition rule.
std::string MakeSample(const TempDir& dir, const std::string& extension) {
    // 4 x 44100 frames at 44100 Hz make the four seconds. At 16-bit stereo that is 705600 bytes of
    // sound, a number the limits case below relies on.
    const auto wav = vorbis_testing::ToneWav(2, 44100, 4 * 44100);
    const std::string sample = dir.File("sample." + extension);
    // Ogg goes through the fixture's own encoder and returns early, so neither tone.wav nor ffmpeg
    // is needed for it.
    if (extension == "ogg") return vorbis_testing::EncodeOgg(dir, "sample.ogg", wav);
    if (extension == "wav") {
        testing_support::WriteFile(sample, wav);
        return sample;
    }
    // Any other format from ffmpeg, which picks container and codec by the extension.
    testing_support::WriteFile(dir.File("tone.wav"), wav);
    // A failure is recorded but the path is still returned, since ASSERT cannot be used in a
    // function that returns a string. The checker then runs on a missing or partial sample and
    // adds its own failure.
    EXPECT_EQ(vorbis_testing::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dir.File("tone.wav"), sample}), 0)
        << "ffmpeg cannot make a ." << extension << " sample";
    return sample;
}

// Asks the catalog which formats the module claims, so the list of shipped modules needs no
// extension beside each name. Modules are matched by full path, and one without extensions counts
// as not found.
std::string FirstExtension(const std::string& moduleFile) {
    const auto catalog = player::ModuleCatalog::Scan({DMOD_BIN_DIR});
    for (const auto& module : catalog.Modules()) {
        if (module.path == testing_support::BinPath(moduleFile) && !module.extensions.empty()) {
            return module.extensions.front();
        }
    }
    // Reached when the scan did not find the module or it claims nothing. The test is marked
    // failed, and "wav" just lets the caller go on.
    ADD_FAILURE() << moduleFile << " claims no extension";
    return "wav";
}

// The silent null sound device, so that the rules that play to the sound
// device (the volume, DmUseOutCB) run on a machine without one.
ProgramRun RunDmodcheck(const std::vector<std::string>& args) {
    // The checker is a separate program and inherits the environment, so this object has to stay
    // alive until RunProgram returns.
    testing_support::EnvironmentVariable nullDevice("DMOD_WAVEOUT", "null");
    std::vector<std::string> argv{DMODCHECK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

ProgramRun RunCheck(const std::string& module, const std::string& sample, const std::string& timeout = "5") {
    std::vector<std::string> args{"--timeout", timeout};
    if (!sample.empty()) args.insert(args.end(), {"--sample", sample});
    args.push_back(module);
    return RunDmodcheck(args);
}

std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 can match only at the start of the line, so a "FAIL" or "ok"
        // inside a message is not counted.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The parameter is the module's file name, without its folder.
class ShippedModule : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedModule, KeepsEveryRule) {
    TempDir dir;
    const std::string sample = MakeSample(dir, FirstExtension(GetParam()));
    const ProgramRun run = RunCheck(testing_support::BinPath(GetParam()), sample);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesStartingWith(run.output, "FAIL").empty()) << run.output;
    // With a sample in a format the module claims, and long enough, no rule has an excuse to skip.
    EXPECT_TRUE(LinesStartingWith(run.output, "skip").empty()) << run.output;
    // Output without any rule lines would pass the two checks above, so a minimum is required. It
    // is a lower bound, so adding rules to the checker does not break this test.
    EXPECT_GE(LinesStartingWith(run.output, "ok").size(), 35u) << run.output;
}

// Test names may not contain a dot, so the name is cut there: "riffdec.dmod" becomes "riffdec".
INSTANTIATE_TEST_SUITE_P(Modules, ShippedModule, ::testing::ValuesIn(kShippedModules), [](const auto& info) {
    return std::string(info.param).substr(0, std::string(info.param).find('.'));
});

TEST(Dmodcheck, WithoutASampleSkipsThePlaybackRulesOnly) {
    const ProgramRun run = RunCheck(testing_support::BinPath("riffdec.dmod"), "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesStartingWith(run.output, "FAIL").empty()) << run.output;
    const auto skipped = LinesStartingWith(run.output, "skip");
    // Without this the loop below would pass on an empty list.
    EXPECT_FALSE(skipped.empty());
    // Each skip has to give the missing sample as its reason; a rule skipped for anything else
    // fails here.
    for (const auto& line : skipped) EXPECT_NE(line.find("needs --sample"), std::string::npos) << line;
    // Shows that rules which need no playback still ran.
    EXPECT_FALSE(LinesStartingWith(run.output, "ok    bad handle (null)").empty()) << run.output;
}

// A correct module with a sample too short for a rule skips that rule: a
// WAV file of one data block for the pause, shorter than 2 s for the seek.
TEST(Dmodcheck, ASampleOfOneDataBlockSkipsThePauseAndSeekRules) {
    TempDir dir;
    const std::string sample = dir.File("short.wav");
    // 44 header bytes plus 11956 data bytes make a file of exactly 12000. At 176400 bytes a second
    // that is about 0.07 s of sound, far below the 2 s the seek rule needs.
    testing_support::WriteFile(sample, testing_support::CanonicalWav({1, 2, 44100, 16},
                                                                     testing_support::PatternBytes(12000 - 44)));
    // Guards the arithmetic above: with another header size the file might no longer fit in one
    // data block, and the skips below would mean something else.
    ASSERT_EQ(testing_support::ReadFile(sample).size(), 12000u);
    const ProgramRun run = RunCheck(testing_support::BinPath("riffdec.dmod"), sample);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesStartingWith(run.output, "FAIL").empty()) << run.output;
    // Exactly one line for each of the two rules, while the exit code stays 0: a skipped rule does
    // not count as a failure.
    EXPECT_EQ(LinesStartingWith(run.output, "skip  DmPause").size(), 1u) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "skip  DmSetPos").size(), 1u) << run.output;
}

// One faulty build of the module and what the checker has to say about it. Filled by position;
// cases that leave out the timeout get 5 seconds.
struct BrokenCase {
    const char* module;
    std::vector<std::string> failingRules;  // a part of each failing rule's line
    std::string seen;                       // what the output must say
    // Short for the hang alone: a crash under a sanitizer takes a while to report.
    const char* timeout = "5";
};

// GoogleTest finds this through the namespace of BrokenCase and uses it to print the parameter.
// Without it a failing case would show up as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.module; }

class BrokenModule : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenModule, FailsNamingTheRule) {
    const BrokenCase& c = GetParam();
    TempDir dir;
    const ProgramRun run = RunCheck(testing_support::TestModulePath(c.module), MakeSample(dir, "wav"), c.timeout);
    // 1 means the run took place and a rule failed; a bad command line gives 2, as the UnknownRule
    // case shows.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const auto failures = LinesStartingWith(run.output, "FAIL");
    // The count has to match as well as the names, so a fault that also upsets an unrelated rule
    // fails the test. That is why the one-instance and bad-handle cases list two rules each.
    EXPECT_EQ(failures.size(), c.failingRules.size()) << run.output;
    for (const auto& rule : c.failingRules) {
        // Looks for the rule in any of the FAIL lines, so the order in which the checker reports
        // them does not matter.
        bool named = false;
        for (const auto& line : failures) named = named || line.find(rule) != std::string::npos;
        EXPECT_TRUE(named) << "no FAIL line for \"" << rule << "\":\n" << run.output;
    }
    // The rule's name alone is not enough: the message must also describe what this fault does, or
    // the rule may have failed for another reason.
    EXPECT_NE(run.output.find(c.seen), std::string::npos) << run.output;
}

// Some messages carry numbers that follow from the sample and the faulty module. Limits of 1000 to
// 3000 ms span 2 s, and 2 x 176400 = 352800 bytes; the module that drops the limits plays all 4 s,
// 705600 bytes. The short info block is 7 x 64 = 448 bytes. A change to the tone's length or
// format changes the first pair.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenModule,
    ::testing::Values(BrokenCase{"broken_bad_handle.dmod",
                                 {"FAIL  bad handle (null)", "FAIL  bad handle (other memory)"},
                                 "DmCanPause answered 1 (expected 0)"},
                      BrokenCase{"broken_crash.dmod", {"FAIL  bad handle (null)"}, "in DmGetSize"},
                      BrokenCase{"broken_size_query.dmod",
                                 {"FAIL  DmGetName: size-query protocol"},
                                 "the buffer was written with size len (one short)"},
                      BrokenCase{"broken_hang.dmod",
                                 {"FAIL  DmStop: from pmPlaying"},
                                 "DmStop did not return within 2 s (hang)",
                                 "2"},
                      BrokenCase{"broken_ended_twice.dmod",
                                 {"FAIL  pmEnded read once"},
                                 "after pmEnded the mode read pmEnded, then pmOpened"},
                      BrokenCase{"broken_one_instance.dmod",
                                 {"FAIL  a second instance beside the first",
                                  "FAIL  two instances played at once from two threads"},
                                 "DmInitModule gave the handle of the live instance again"},
                      BrokenCase{"broken_missing_export.dmod",
                                 {"FAIL  the library loads and exports all 42 functions"},
                                 "missing exports: DmSetExtras\n0 ok, 1 failed, 0 skipped"},
                      BrokenCase{"broken_window.dmod",
                                 {"FAIL  DmSetWindow with a host's window"},
                                 "crashed (Segmentation fault) in DmPlay after DmSetWindow with a host's window"},
                      BrokenCase{"broken_limits.dmod",
                                 {"FAIL  DmSetLimits: a start and an end"},
                                 "after DmSetLimits(1000, 3000) the playback gave 705600 bytes, the span is 352800"},
                      BrokenCase{"broken_use_out_cb.dmod",
                                 {"FAIL  DmUseOutCB(1) on the sound device"},
                                 "the output data callback got 0 of the first 4 blocks"},
                      BrokenCase{"broken_stream_data.dmod",
                                 {"FAIL  callback input"},
                                 "callback got StreamData 0x00000001, not the 0x5EED0001 the open callback wrote"},
                      BrokenCase{"broken_volume.dmod",
                                 {"FAIL  DmSetVolume and DmGetVolume"},
                                 "then DmGetVolume read 0xFFFFFFFF: DmGetVolume must answer the volume last set"},
                      BrokenCase{"broken_info2_overrun.dmod",
                                 {"FAIL  DmGetInfo2: one pointer"},
                                 "DmGetInfo2 wrote past the end of the caller's pointer slot"},
                      BrokenCase{"broken_info2_short.dmod",
                                 {"FAIL  DmGetInfo2: one pointer"},
                                 "the block DmGetInfo2 gave in pmOpened has only 448 readable bytes of 3584"},
                      BrokenCase{"broken_thread_left.dmod",
                                 {"FAIL  DmDeInitModule: no thread"},
                                 "1 thread(s) still ran after DmDeInitModule returned (\"leftover\""},
                      BrokenCase{"broken_one_thread.dmod",
                                 {"FAIL  two instances played at once from two threads"},
                                 "DmInitModule on the second thread, while the first was inside DmPlay answered null"},
                      BrokenCase{"broken_name_bytes.dmod",
                                 {"FAIL  DmGetName: size-query protocol"},
                                 "the name \"Wave\\x01Audio\\xFF\" is no UTF-8 text"}),
    [](const auto& info) {
        // Drops the 7 characters of "broken_" and everything from the dot on: in
        // "broken_hang.dmod" the dot is at 11, so 4 characters remain, "hang". A module whose name
        // lacks that prefix would get a mangled test name.
        return std::string(info.param.module).substr(7, std::string(info.param.module).find('.') - 7);
    });

// A sample the module does not read: one line that says so, not the same
// failure for every rule that plays it.
TEST(Dmodcheck, ASampleTheModuleRefusesIsOneLine) {
    TempDir dir;
    // An Ogg file given to the wave module: a valid sample, but of a format this module does not
    // read.
    const ProgramRun run = RunCheck(testing_support::BinPath("riffdec.dmod"), MakeSample(dir, "ogg"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const auto failures = LinesStartingWith(run.output, "FAIL");
    // ASSERT, because failures[0] is read next and must exist.
    ASSERT_EQ(failures.size(), 1u) << run.output;
    EXPECT_NE(failures[0].find("FAIL  the sample "), std::string::npos) << run.output;
    EXPECT_NE(failures[0].find("the module refuses it (DmInitStream of the sample failed (error 5))"),
              std::string::npos)
        << run.output;
    // A refused sample must not stop the rules that work without one.
    EXPECT_FALSE(LinesStartingWith(run.output, "ok    bad handle (null)").empty()) << run.output;
}

// One command line and its expected result. The exit code is 0 when nothing failed, even if rules
// were skipped, and 2 when the arguments are wrong.
struct OptionCase {
    const char* what;
    std::vector<std::string> args;  // before the module; "SAMPLE" stands for a WAV sample
    int exitCode;
    std::vector<std::string> shown;  // each in the output (standard output, then error)
    std::size_t ruleLines;           // lines for rules: "ok", "FAIL", "skip", or JSON objects
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.what; }

class Options : public ::testing::TestWithParam<OptionCase> {};

// Counts rule lines in both output forms. No line can match two of the prefixes, and the summary
// is left out because it begins with a number, as in "1 ok, 0 failed, 0 skipped".
std::size_t RuleLines(const std::string& output) {
    std::size_t count = 0;
    for (const char* prefix : {"ok  ", "FAIL", "skip", "{\"name\""}) count += LinesStartingWith(output, prefix).size();
    return count;
}

TEST_P(Options, SelectListAndPrint) {
    const OptionCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args;
    // The table is built before any temporary folder exists, so it holds the word SAMPLE, and the
    // real path is put in here.
    for (const auto& arg : c.args) args.push_back(arg == "SAMPLE" ? MakeSample(dir, "wav") : arg);
    // Listing the rules needs no module. Just the first argument is looked at, so a case has to
    // put --list-rules first; the empty check keeps front() valid.
    if (c.args.empty() || c.args.front() != "--list-rules") args.push_back(testing_support::BinPath("riffdec.dmod"));
    const ProgramRun run = RunDmodcheck(args);
    const std::string output = run.output + run.errors;
    EXPECT_EQ(run.exitCode, c.exitCode) << output;
    for (const auto& text : c.shown) EXPECT_NE(output.find(text), std::string::npos) << "no \"" << text << "\":\n" << output;
    // Counts standard output alone, whereas the texts above may also appear in the error output.
    EXPECT_EQ(RuleLines(run.output), c.ruleLines) << output;
}

// The counts show how rules are selected: a comma list and a repeated --rule both add up to 2. One
// unknown name refuses the whole command, so the valid "name" beside it does not run and the count
// is 0. In the JSON case "window" has no sample and is skipped, yet it still gets its own object,
// which makes 2.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    ::testing::Values(
        OptionCase{"OneRule", {"--rule", "name"}, 0, {"ok    DmGetName: size-query protocol", "1 ok, 0 failed, 0 skipped"}, 1},
        OptionCase{"CommaList", {"--rule", "name,volume"}, 0, {"ok    DmGetName", "ok    DmSetVolume"}, 2},
        OptionCase{"Repeated",
                   {"--rule", "about", "--rule", "limits", "--sample", "SAMPLE"},
                   0,
                   {"ok    DmGetAbout", "ok    DmSetLimits", "2 ok, 0 failed, 0 skipped"},
                   2},
        OptionCase{"UnknownRule", {"--rule", "name,nonsense"}, 2, {"unknown rule \"nonsense\""}, 0},
        OptionCase{"ListRules",
                   {"--list-rules"},
                   0,
                   {"window ", "limits ", "use-out-cb ", "callback-input ", "volume ", "info2 ", "threads-left ",
                    "two-threads ", "DmSetWindow with a host's window"},
                   0},
        OptionCase{"Json",
                   {"--json", "--rule", "name,window"},
                   0,
                   {"[\n{\"name\": \"name\", \"title\": \"DmGetName: size-query protocol, a non-empty UTF-8 name\", "
                    "\"result\": \"pass\", \"message\": \"\\\"Wave Audio\\\"\"},\n",
                    "{\"name\": \"window\", \"title\": \"DmSetWindow with a host's window: plays to callbacks and to a "
                    "file, the window untouched\", \"result\": \"skip\", \"message\": \"needs --sample\"}\n]\n"},
                   2}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

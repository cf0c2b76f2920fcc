// dmplay through pipes, as a script runs it: one line per file, failures
// reported one by one while the other files play, --info, the WAV output and
// the limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "temp_dir.h"
#include "wav_file.h"

using namespace dmplay_testing;
using testing_support::BinPath;
using testing_support::TestModulePath;
using testing_support::Bytes;
namespace fs = std::filesystem;

namespace {

// Gives dmplay the null device, so these tests need no sound hardware.
const EnvChanges kNullDevice = {"DMOD_WAVEOUT=null"};
// 44100 frames of two channels with two bytes each: 176,400 bytes.
constexpr std::size_t kBytesPerSecond = 44100 * 4;

// A newline at the end of the text adds no empty line: "a\nb\n" gives two entries, so the size is
// the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Tests that need no device pass {} instead, which leaves the inherited environment unchanged.
PipedRun Dmplay(const std::vector<std::string>& args, const EnvChanges& env = kNullDevice) {
    return RunPiped(BinPath("dmplay"), args, env);
}

class DmplayPiped : public ::testing::Test {
protected:
    // A short WAV tone, played by the wave module.
    std::string Wav(const std::string& name, std::uint32_t frames = 44100) {
        // The default of 44100 frames at 44100 Hz is one second, which the tests expect back as
        // "0:01.0".
        const std::string path = dir_.File(name);
        testing_support::WriteFile(path, vorbis_testing::ToneWav(2, 44100, frames));
        return path;
    }
    std::string Ogg(const std::string& name, std::uint32_t seconds, const std::vector<std::string>& options = {}) {
        return vorbis_testing::EncodeOgg(dir_, name, vorbis_testing::ToneWav(2, 44100, seconds * 44100), options);
    }

    testing_support::TempDir dir_;
};

TEST_F(DmplayPiped, PlaysFilesInOrderWithOneLineEachAndNoEscapeCodes) {
    const std::string first = Wav("first.wav");
    const std::string second = Ogg("second.ogg", 1);
    const PipedRun run = Dmplay({first, second});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared, so progress text or escape codes in a pipe would fail here.
    // Paths appear just as they were given.
    EXPECT_EQ(run.out, "Played " + first + " (Wave Audio, 0:01.0)\nPlayed " + second +
                           " (Ogg Vorbis Audio, 0:01.0)\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(DmplayPiped, EachFailedFileGetsItsMessageWhileTheOthersPlay) {
    const std::string first = Wav("first.wav");
    // The three bad files stand between two good ones and fail in different ways: an extension no
    // module claims, no file at all, and an .ogg name over contents that are not Ogg. The last
    // file shows that playing goes on after each failure.
    const std::string unknown = dir_.File("notes.xyz");
    testing_support::WriteFile(unknown, testing_support::PatternBytes(1000));
    const std::string missing = dir_.File("missing.wav");
    const std::string damaged = dir_.File("damaged.ogg");
    testing_support::WriteFile(damaged, testing_support::PatternBytes(5000));
    const std::string last = Wav("last.wav");

    const PipedRun run = Dmplay({first, unknown, missing, damaged, last});
    // One failed file is enough for exit code 1, even though two were played.
    EXPECT_EQ(run.exitCode, 1);
    const auto played = Lines(run.out);
    ASSERT_EQ(played.size(), 2u) << run.out;
    EXPECT_TRUE(played[0].starts_with("Played " + first));
    EXPECT_TRUE(played[1].starts_with("Played " + last));
    const auto failures = Lines(run.err);
    ASSERT_EQ(failures.size(), 3u) << run.err;
    // No module claims .xyz: the FFmpeg module, which recognises files by content, tries it.
    EXPECT_EQ(failures[0], "dmplay: " + unknown + ": no module can read it (tried FFmpeg Audio): Input stream failure");
    // The system's own error is reported and no module is listed as tried.
    EXPECT_EQ(failures[1], "dmplay: " + missing + ": No such file or directory");
    // The modules are named in the order they were tried: the one that claims .ogg, then the one
    // that goes by content.
    EXPECT_EQ(failures[2], "dmplay: " + damaged + ": no module can read it (tried Ogg Vorbis Audio, FFmpeg Audio): Input stream failure");
    EXPECT_EQ((run.out + run.err).find('\033'), std::string::npos);
}

TEST_F(DmplayPiped, DeviceFailuresSayWhatIsWrong) {
    const std::string song = Wav("song.wav");
    // The null device is in use, so number 7 does not exist on any machine. The message names the
    // module as well, because the file was already recognised when the device failed.
    const PipedRun noSuchDevice = Dmplay({"-d", "7", song});
    EXPECT_EQ(noSuchDevice.exitCode, 1);
    EXPECT_EQ(noSuchDevice.err, "dmplay: " + song +
                                    ": Output device failure (there is no sound device 7; see --list-devices) "
                                    "(Wave Audio)\n");
    // The parent folders do not exist, so the output file cannot be created. The message must name
    // both the song and the output path.
    const PipedRun unwritable = Dmplay({"-o", dir_.File("no/such/folder.wav"), song});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(unwritable.err,
              "dmplay: " + song + ": cannot write " + dir_.File("no/such/folder.wav") + ": No such file or directory\n");
}

TEST_F(DmplayPiped, InfoPrintsFormatDurationAndTagsAndPlaysNothing) {
    // The options are handed to the encoder as tags. The comment tag holds a clear-screen
    // sequence, which must come out below with its escape turned into "?".
    const std::string song = Ogg("tagged.ogg", 2,
                                 {"-t", "A Title", "-a", "An Artist", "-l", "An Album", "-d", "1999", "-c",
                                  "comment=\033[2Jcleared"});
    const PipedRun run = Dmplay({"--info", song}, {});  // no sound device needed
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, song +
                           "\n"
                           "  Module:    Ogg Vorbis Audio\n"
                           "  Format:    2 channels, 44100 Hz, 16 bits, 112 kbit/s\n"
                           "  Duration:  0:02.0\n"
                           "  Title:     A Title\n"
                           "  Author:    An Artist\n"
                           "  Album:     An Album\n"
                           "  Year:      1999\n"
                           "  Comment:   ?[2Jcleared\n");
}

// Both programs decode the same song, and their files must agree byte for byte, header included.
TEST_F(DmplayPiped, WavOutputIsWhatDmconvertWrites) {
    const std::string song = Ogg("song.ogg", 2);
    const std::string ours = dir_.File("ours.wav");
    const PipedRun run = Dmplay({"-o", ours, song}, {});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Wrote " + ours + " from " + song + " (Ogg Vorbis Audio, 0:02.0)\n");
    // Given only the song, dmconvert writes song.wav beside it, so that name must not be the one
    // dmplay writes to.
    const PipedRun convert = RunPiped(BinPath("dmconvert"), {song});
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    const Bytes written = testing_support::ReadFile(ours);
    // Two seconds of samples plus a header. Without this check two equally empty files would pass
    // the comparison.
    EXPECT_GT(written.size(), 2 * kBytesPerSecond);
    // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of thousands of
    // bytes.
    EXPECT_TRUE(written == testing_support::ReadFile(dir_.File("song.wav")));
}

TEST_F(DmplayPiped, StartAndEndCutWhereAsked) {
    const std::string song = Ogg("song.ogg", 3);
    const std::string cut = dir_.File("cut.wav");
    const PipedRun run = Dmplay({"--start", "1000", "--end", "2000", "-o", cut, song}, {});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The reference is a full decode by a separate decoder, from which the wanted second is cut by
    // hand.
    const Bytes reference = vorbis_testing::OggdecPcm(song);
    // Must be an ASSERT: the iterators below would run past the end of a shorter decode.
    ASSERT_GE(reference.size(), 2 * kBytesPerSecond);
    // From 1000 to 2000 ms is bytes 176,400 up to, but not including, 352,800. The cut must be
    // exact to the sample, with the end itself left out.
    const Bytes expected(reference.begin() + kBytesPerSecond, reference.begin() + 2 * kBytesPerSecond);
    const Bytes got = vorbis_testing::WavData(testing_support::ReadFile(cut));
    // Checked separately so that a cut of the wrong length reports both sizes.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// A module that claims .wav before the wave module does, scripted to refuse
// the file at DmOpen with a code.
TEST_F(DmplayPiped, OnlyAnInputRefusalHandsTheFileToTheNextModule) {
    // The folder holds only the scripted module, yet the first case expects the wave module to
    // play. So --modules must add to the modules found elsewhere and come before them.
    const std::string modules = dir_.File("modules");
    fs::create_directory(modules);
    fs::copy_file(TestModulePath("player_scripted.dmod"), modules + "/scripted.dmod");
    const std::string script = dir_.File("script");
    const std::string log = dir_.File("log");
    const std::string song = Wav("song.wav");
    const EnvChanges env = {"DMOD_WAVEOUT=null", "SCRIPTED_MODULE_SCRIPT=" + script, "SCRIPTED_MODULE_LOG=" + log};
    struct Case {
        int code;
        int exitCode;
        std::string out;
        std::string err;
    };
    // The same module refuses the same file with two codes. errInput passes the file on, and it
    // plays without a message; errNoResources ends the attempt, though the wave module could have
    // played it.
    for (const Case& c : {Case{errInput, 0, "Played " + song + " (Wave Audio, 0:01.0)\n", ""},
                          Case{errNoResources, 1, "", "dmplay: " + song + ": Decoder failed to allocate resources\n"}}) {
        SCOPED_TRACE(c.code);
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before dmplay starts.
        std::ofstream(script) << "text DmGetExts *.wav\n"
                              << "text DmGetName A scripted module\n"
                              << "refuse DmOpen " << c.code << "\n";
        // Removes the calls of the previous case, so a DmOpen found below belongs to this run.
        fs::remove(log);
        const PipedRun run = Dmplay({"--modules", modules, song}, env);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        std::ifstream calls(log);
        // Without this check the first case would also pass if the scripted module were never
        // asked.
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(calls), {}).find("DmOpen"), std::string::npos)
            << "the scripted module came first";
    }
}

TEST_F(DmplayPiped, CommandLineMistakesAreRefusedBeforeAnythingPlays) {
    const std::string song = Wav("song.wav");
    // Each entry holds one mistake: no file, an unknown option, one output for two inputs, a
    // volume above 100, a device that is no number, an end before the start, a negative time, a
    // value for an option that takes none, and a missing value.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"--frobnicate", song},
        {"-o", dir_.File("out.wav"), song, song},
        {"--volume", "101", song},
        {"--device", "two", song},
        {"--start", "2000", "--end", "1000", song},
        {"--end", "-5", song},
        {"--quiet=yes", song},
        {"-o"},
    };
    for (const auto& args : mistakes) {
        const PipedRun run = Dmplay(args);
        // Exit code 2 stands for a wrong command line, 1 for a file that failed.
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        // With no arguments the usage line takes the place of an error; both end by pointing to
        // --help.
        const std::string start = args.empty() ? "usage: dmplay [OPTION...] FILE..." : "dmplay: ";
        EXPECT_TRUE(run.err.starts_with(start) && run.err.ends_with(" (see --help)\n")) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
    // The command with two songs named this output, and refusing it must not have created the
    // file.
    EXPECT_FALSE(fs::exists(dir_.File("out.wav")));
    const PipedRun help = Dmplay({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: dmplay"));
    // A valid value in the "=" form is accepted, and -q silences the line for a played file too.
    const PipedRun quiet = Dmplay({"-q", "--volume=50", song});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// -o never writes over the file it plays, whatever name or link reaches it.
TEST_F(DmplayPiped, AnOutputThatIsTheInputIsRefused) {
    const std::string song = Wav("song.wav");
    const std::string ogg = Ogg("song.ogg", 1);
    // Three ways to reach the same file under another name. The hard link is the hardest:
    // resolving links in its path still gives a different path, so only the identity of the file
    // shows the match.
    fs::create_symlink(song, dir_.File("link.wav"));
    fs::create_hard_link(song, dir_.File("hard.wav"));
    fs::create_directory_symlink(dir_.path(), dir_.File("here"));
    const Bytes wavBefore = testing_support::ReadFile(song);
    const Bytes oggBefore = testing_support::ReadFile(ogg);
    // Pairs of input and output. Comparing the strings would catch only those with the same path
    // twice; the sixth pair has the link as input and the real file as output.
    const std::pair<std::string, std::string> cases[] = {
        {song, song},
        {song, dir_.File("./song.wav")},
        {song, dir_.File("link.wav")},
        {song, dir_.File("hard.wav")},
        {song, dir_.File("here/song.wav")},
        {dir_.File("link.wav"), song},
        {ogg, ogg},
    };
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(input + " -> " + output);
        const PipedRun run = Dmplay({"-o", output, input}, {});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // Both paths are quoted as given, not in resolved form.
        EXPECT_EQ(run.err, "dmplay: " + input + ": the output " + output + " would overwrite the input\n");
    }
    // Read again after all cases: a refusal that came after the output was opened would have
    // emptied the file.
    EXPECT_TRUE(testing_support::ReadFile(song) == wavBefore);
    EXPECT_TRUE(testing_support::ReadFile(ogg) == oggBefore);
}

// Options that mean nothing for a WAV file, or ask for nothing, say so
// rather than writing an empty file in silence.
TEST_F(DmplayPiped, OptionsThatCannotApplyToTheWavFileSaySo) {
    const std::string song = Ogg("song.ogg", 2);
    const std::string out = dir_.File("out.wav");
    const PipedRun volume = Dmplay({"-v", "50", "-o", out, song}, {});
    EXPECT_EQ(volume.exitCode, 0) << volume.err;
    // A warning, not a failure: the exit code stays 0 and the file is still written.
    EXPECT_EQ(volume.err, "dmplay: -v does not apply to a WAV file: it sets the sound device's volume\n");
    // The samples equal a plain decode, so the 50 % was not applied to them.
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(out)) == vorbis_testing::OggdecPcm(song));

    // Old contents are put in place to show that the refused run below leaves an existing file as
    // it was.
    testing_support::WriteFile(out, Bytes{'o', 'l', 'd'});
    // 30000 ms lies beyond the two seconds of the song, and the message gives both times in the
    // status line's form.
    const PipedRun late = Dmplay({"--start", "30000", "-o", out, song}, {});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_EQ(late.out, "");
    EXPECT_EQ(late.err, "dmplay: " + song + ": --start 0:30.0 is past the end (0:02.0)\n");
    EXPECT_TRUE(testing_support::ReadFile(out) == (Bytes{'o', 'l', 'd'}));
}

// As dmdevices: no sound device is a failure.
TEST_F(DmplayPiped, ListingDevicesWithoutADeviceFails) {
    // The null device counts as a device, so the listing succeeds.
    const PipedRun null = Dmplay({"--list-devices"});
    EXPECT_EQ(null.exitCode, 0);
    EXPECT_NE(null.out.find(" -1  default: Null device"), std::string::npos) << null.out;
    const PipedRun none = Dmplay({"--list-devices"}, {"DMOD_WAVEOUT="});
    // Whether this run finds a device depends on the machine. The exit code is checked only where
    // the output says there is none.
    if (none.out.find("no sound device") == std::string::npos) GTEST_SKIP() << "this machine has sound: " << none.out;
    EXPECT_EQ(none.exitCode, 1);
}

}  // namespace

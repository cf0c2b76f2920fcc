// dmconvert between pipes: "-" reads standard input, -c writes the WAV to
// standard output, with nothing but the WAV there.
#include <gtest/gtest.h>

#include <string>

#include "command_run.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "temp_dir.h"
#include "wav_file.h"

using namespace testing_support;
using namespace converter_tests;

namespace {

const std::string kDmconvert = BinPath("dmconvert");

struct StreamedWav {
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    Bytes data;  // everything after the data chunk's header
};

// A plain-header WAV as written to a pipe: the data runs to the end.
StreamedWav ReadStreamedWav(const std::string& path) {
    const Bytes file = ReadFile(path);
    StreamedWav wav;
    if (file.size() < 44) return wav;
    wav.riffSize = Le32At(file, 4);
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = Le32At(file, at + 4);
        if (std::string(file.begin() + at, file.begin() + at + 4) == "data") {
            wav.dataSize = size;
            wav.data.assign(file.begin() + at + 8, file.end());
            break;
        }
        at += 8 + size + (size & 1u);
    }
    return wav;
}

// What ffmpeg decodes from a file: 16-bit PCM.
Bytes FfmpegPcm(const TempDir& dir, const std::string& file) {
    const std::string raw = dir.File("ffmpeg.raw");
    const CommandRun run = RunCommand("ffmpeg -v error -y -i '" + file + "' -f s16le '" + raw + "'");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return ReadFile(raw);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Piped in or redirected from a file, FLAC (read by content: standard input
// has no name) or Ogg Vorbis: the WAV on a pipe carries the streaming sizes
// and the PCM that ffmpeg decodes; standard error stays empty.
TEST(StandardStreams, ConvertsFromAPipeToAPipe) {
    TempDir dir;
    const CommandRun made =
        RunCommand("sox -n -r 44100 -c 2 -b 16 " + dir.File("tone.wav") + " synth 2 sine 440 sine 660 && flac -s " +
                   dir.File("tone.wav") + " -o " + dir.File("tone.flac") + " && oggenc -Q " + dir.File("tone.wav") +
                   " -o " + dir.File("tone.ogg"));
    ASSERT_EQ(made.exitCode, 0) << made.out;
    struct Case {
        const char* name;
        std::string input;  // how the file reaches standard input
        std::string file;
    };
    const Case cases[] = {
        {"FLAC through a pipe", "cat " + dir.File("tone.flac") + " |", dir.File("tone.flac")},
        {"Ogg Vorbis through a pipe", "cat " + dir.File("tone.ogg") + " |", dir.File("tone.ogg")},
        {"FLAC from a redirected file", "<" + dir.File("tone.flac"), dir.File("tone.flac")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("out.wav");
        const std::string command = c.input[0] == '<' ? kDmconvert + " -c - " + c.input
                                                      : c.input + " " + kDmconvert + " -c -";
        // dmconvert's own exit status, the pipe's reader aside.
        const CommandRun run = RunCommand("(" + command + " 2>" + dir.File("err") + "; echo $? >" + dir.File("status") +
                                          ") | cat > " + out);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(ReadFile(dir.File("status")), (Bytes{'0', '\n'}));
        EXPECT_EQ(ReadFile(dir.File("err")), Bytes{});
        const StreamedWav wav = ReadStreamedWav(out);
        EXPECT_EQ(wav.riffSize, 0xFFFFFFFFu);
        EXPECT_EQ(wav.dataSize, 0xFFFFFFFFu);
        EXPECT_TRUE(wav.data == FfmpegPcm(dir, c.file));
    }
}

// Standard output redirected to a file gets the WAV file dmconvert writes
// beside the input, byte for byte, and a reader of a pipe the whole length.
TEST(StandardStreams, AFileOnStandardOutputIsTheUsualWavFile) {
    TempDir dir;
    MakeOgg(dir.File("a.ogg"), 3, 3 * 44100);
    ASSERT_EQ(RunCommand(kDmconvert + " -q " + dir.File("a.ogg")).exitCode, 0);
    const CommandRun run = RunCommand(kDmconvert + " -c " + dir.File("a.ogg") + " > " + dir.File("c.wav"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(ReadFile(dir.File("c.wav")) == ReadFile(dir.File("a.wav")));

    const CommandRun sox = RunCommand(kDmconvert + " -c " + dir.File("a.ogg") + " | sox -t wav - -n stat");
    EXPECT_EQ(sox.exitCode, 0) << sox.out;
    EXPECT_TRUE(Contains(sox.out, "Length (seconds):      3.000000")) << sox.out;
}

// A stream cut short on a pipe: what was decoded is on standard output, the
// cause on standard error, and the exit status says it failed.
TEST(StandardStreams, AStreamCutShortIsReported) {
    TempDir dir;
    const CommandRun made = RunCommand("sox -n -r 44100 -c 2 -b 16 " + dir.File("a.wav") + " synth 3 sine 440 && flac -s " +
                                       dir.File("a.wav") + " -o " + dir.File("a.flac"));
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const CommandRun run = RunCommand("(head -c 20000 " + dir.File("a.flac") + " | " + kDmconvert + " -c - 2>" +
                                      dir.File("err") + " >" + dir.File("out.wav") + ")");
    EXPECT_EQ(run.exitCode, 1);
    const Bytes err = ReadFile(dir.File("err"));
    EXPECT_TRUE(Contains(std::string(err.begin(), err.end()), "dmconvert: -: converted only up to")) << run.out;
    EXPECT_GT(ReadStreamedWav(dir.File("out.wav")).data.size(), 0u);
}

}  // namespace

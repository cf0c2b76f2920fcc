// The MPEG audio module as a host sees it through dlopen: identity, the
// format record, the ID3 tags behind DmGetInfo2, which inputs it refuses, and
// the conformance checker's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "memory_stream.h"
#include "module_feeds.h"
#include "scoped_environment.h"
#include "mp3_fixture.h"
#include "run_program.h"

using namespace testing_support;
using namespace mp3_testing;
using vorbis_testing::ToneWav;

namespace {

// Each test gets the module loaded through its C interface, with its own files in dir. The tests
// share no encoded file, so each one can change the tags or bytes of its input freely.
class Mp3Exports : public LoadedModule {
protected:
    Mp3Exports() : LoadedModule("mp3dec.dmod") {}
    // Half a second of mono tone: 11025 frames at 22050 Hz, which is where the 500 ms, one channel
    // and 64000 bit/s of the format test come from. The extra options go behind the defaults and
    // before the output name, so ffmpeg applies them to the output file.
    std::string Mp3(const std::string& name, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> options{"-c:a", "libmp3lame", "-b:a", "64k"};
        options.insert(options.end(), extra.begin(), extra.end());
        return EncodeMpeg(dir, name, ToneWav(1, 22050, 11025), options);
    }
};

TEST_F(Mp3Exports, Identity) {
    EXPECT_EQ(Text(api.GetName), "MPEG Audio");
    EXPECT_EQ(Text(api.GetExts), "*.mp3;*.mp2;*.mp1");
    EXPECT_EQ(api.GetVersion(), 100);
    const std::string about = Text(api.GetAbout);
    // The name of the decoding library has to appear somewhere in the about text; its wording is
    // otherwise free.
    EXPECT_NE(about.find("libmpg123"), std::string::npos) << about;
}

TEST_F(Mp3Exports, FormatRecordBeforeAndAfterTheStream) {
    const std::string path = Mp3("t.mp3");
    ASSERT_TRUE(api.SetInputName(h, path.c_str()));
    ASSERT_TRUE(api.Open(h));
    DmFormatInfo16 info{};
    std::uint32_t size = sizeof info;
    // Open alone does not make the format known: the record is refused with errWrongMode until
    // InitStream has read the stream.
    EXPECT_FALSE(api.GetInfo1(h, &info, &size)) << "no format before the stream is read";
    EXPECT_EQ(api.LastError(h), errWrongMode);
    ASSERT_TRUE(api.InitStream(h));
    // The size goes in by pointer and is checked as a result below, so it is set again rather than
    // relying on what the refused call left in it.
    size = sizeof info;
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(info.Channels, 1u);
    EXPECT_EQ(info.BitRate, 64000u);
    EXPECT_EQ(info.SampleRate, 22050u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    EXPECT_EQ(api.GetSize(h), 500);
    EXPECT_TRUE(api.CanSetPos(h));
}

// ID3v2.3 (UTF-16 text), ID3v2.4 (UTF-8) as ffmpeg writes them, an ID3v1 tag
// in Latin-1, and both at once (ID3v2 first, the rest from ID3v1): every
// field arrives in UTF-8.
TEST_F(Mp3Exports, TagsFillTheTextFields) {
    const std::vector<std::string> metadata{
        "-metadata", "title=Zoë's Song ☃", "-metadata", "artist=Ärger & Co", "-metadata", "album=Ünïcødé",
        "-metadata", "copyright=© 2026 Someone", "-metadata", "comment=Très bien", "-metadata", "genre=Rock",
        "-metadata", "date=1999"};
    // Takes the options by value, so each row gets its own list with the shared metadata behind
    // its tag version.
    const auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), metadata.begin(), metadata.end());
        return options;
    };
    // An ID3v1 tag is found by its place, the last 128 bytes of a file, so it has to be appended
    // after the audio. Returning the path lets the call stand inside the table below.
    const auto appended = [&](const std::string& path, const Bytes& tag) {
        Bytes bytes = ReadFile(path);
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        WriteFile(path, bytes);
        return path;
    };
    // The literal for the album is split because a hex escape takes every hex digit that follows:
    // unsplit, the b of "but" would become part of the escape. Genre 13 is Pop in the ID3v1 list.
    const Bytes v1 = Id3v1Tag("Caf\xE9 au lait", "Bj\xF6rk", "D\xE9" "but", "1993", "ol\xE9", 13);
    struct Expected {
        const char *title, *author, *album, *copyright, *description, *genre, *year;
    };
    // Both ID3v2 versions share this one expectation, so a difference in text encoding between
    // them must not reach the host.
    const Expected v2{"Zoë's Song ☃", "Ärger & Co", "Ünïcødé", "© 2026 Someone", "Très bien", "Rock", "1999"};
    struct Case {
        const char* name;
        std::string path;
        Expected expected;
    };
    const Case cases[] = {
        {"ID3v2.3", Mp3("v23.mp3", with({"-id3v2_version", "3"})), v2},
        {"ID3v2.4", Mp3("v24.mp3", with({"-id3v2_version", "4"})), v2},
        {"ID3v1", appended(Mp3("v1.mp3", {"-id3v2_version", "0"}), v1),
         {"Café au lait", "Björk", "Début", "", "olé", "Pop", "1993"}},
        {"ID3v2.3 and ID3v1",
         appended(Mp3("both.mp3", {"-id3v2_version", "3", "-metadata", "title=Two", "-metadata", "genre=(17)"}), v1),
         {"Two", "Björk", "Début", "", "olé", "Rock", "1993"}},
        {"no tags", Mp3("none.mp3", {"-id3v2_version", "0"}), {"", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(api.SetInputName(h, c.path.c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
        void* text = nullptr;
        ASSERT_TRUE(api.GetInfo2(h, &text));
        // The texts are compared while the input is still open; Close then frees the handle for
        // the next row's file.
        const auto* t = static_cast<const DmTextInfo*>(text);
        EXPECT_STREQ(t->Title, c.expected.title);
        EXPECT_STREQ(t->Author, c.expected.author);
        EXPECT_STREQ(t->Album, c.expected.album);
        EXPECT_STREQ(t->Copyright, c.expected.copyright);
        EXPECT_STREQ(t->Description, c.expected.description);
        EXPECT_STREQ(t->Genre, c.expected.genre);
        EXPECT_STREQ(t->Year, c.expected.year);
        EXPECT_TRUE(api.Close(h));
    }
}

// What is not MPEG audio is refused at DmInitStream with errInput (so that
// the host tries the next module), from a file and from the caller's stream
// alike, however the file is named; the input stays open.
TEST_F(Mp3Exports, RefusesWhatIsNotMpegAudio) {
    const std::string wav = dir.File("tone.wav");
    WriteFile(wav, ToneWav(2, 44100, 44100));
    // With no codec given, as for FLAC, ffmpeg picks the encoder from the file name's extension.
    // The check inside is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    const auto encoded = [&](const std::string& name, const std::vector<std::string>& codec) {
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-i", wav};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(dir.File(name));
        EXPECT_EQ(vorbis_testing::RunTool(argv), 0) << name;
        return ReadFile(dir.File(name));
    };
    // Without an ID3v2 tag the file begins with a frame header, so its first three bytes are a
    // four-byte header cut short.
    const Bytes mp3 = ReadFile(Mp3("good.mp3", {"-id3v2_version", "0"}));
    Bytes tagThenWav = ReadFile(Mp3("tagged.mp3", {"-metadata", "title=x"}));
    // An ID3v2 header is ten bytes and ends in a size of seven bits per byte that leaves the
    // header out. The two low bytes are enough for a tag body below 16384 bytes: 1 and 0 would
    // give 128, so 138 bytes are kept.
    tagThenWav.resize(10 + (tagThenWav[8] << 7 | tagThenWav[9]));  // the ID3v2 tag alone
    const Bytes pcm = ToneWav(2, 44100, 44100);
    tagThenWav.insert(tagThenWav.end(), pcm.begin(), pcm.end());
    // The stream behind the noise is valid, so this row shows that the module does not search
    // ahead for a frame.
    Bytes junkFirst = PatternBytes(3000, 5);
    junkFirst.insert(junkFirst.end(), mp3.begin(), mp3.end());
    const std::vector<RefusedInput> cases = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"a WAV file", ToneWav(2, 44100, 20000)},
        {"an Ogg Vorbis file", encoded("tone.ogg", {"-c:a", "libvorbis"})},
        {"a FLAC file", encoded("tone.flac", {})},
        {"noise", PatternBytes(20000)},
        {"zeros", Bytes(20000, 0)},
        {"an ID3v2 tag before PCM", tagThenWav},
        {"noise before an MP3 stream", junkFirst},
        {"cut inside the first frame header", Slice(mp3, 0, 3)},
    };
    ExpectRefusedThroughEveryFeed(api, h, dir.File("refused.mp3"), cases);
}

// The conformance checker passes the module with a four-second MP3 sample.
TEST(Mp3Conformance, DmodcheckKeepsEveryRule) {
    TempDir dir;
    const std::string sample =
        EncodeMpeg(dir, "sample.mp3", ToneWav(2, 44100, 4 * 44100), {"-c:a", "libmp3lame", "-b:a", "96k"});
    // The null sound device, for the rules that play to one.
    EnvironmentVariable nullDevice("DMOD_WAVEOUT", "null");
    // The checker runs as a separate process and inherits the null device from the environment,
    // which therefore has to be set before this call.
    const auto run = osmsetup_test::RunProgram(
        {DMODCHECK_PROGRAM, "--timeout", "5", "--sample", sample, BinPath("mp3dec.dmod")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    int ok = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
        // A skipped rule counts as a failure too, since the sample is there to let every rule run.
        // Searching backwards from position 0 matches only at the start of the line.
        EXPECT_EQ(line.rfind("skip", 0), std::string::npos) << line;
        ok += line.rfind("ok", 0) == 0 ? 1 : 0;
    }
    // Guards against output without any rule lines, which would pass the loop above unnoticed.
    EXPECT_GE(ok, 20) << run.output;
}

}  // namespace

// The Ogg Opus module as a host sees it through dlopen: identity, the format
// record and text block, and which inputs it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaded_module.h"
#include "memory_stream.h"
#include "module_feeds.h"
#include "opus_fixture.h"

using namespace testing_support;
using namespace opus_testing;
using vorbis_testing::PageOffsets;
using vorbis_testing::RunTool;
using vorbis_testing::ToneWav;

namespace {

// The members api, h and dir are inherited from LoadedModule. GoogleTest builds a new fixture
// object for each test, so the tests don't depend on their order.
class OpusExports : public LoadedModule {
protected:
    OpusExports() : LoadedModule("opusdec.dmod") {}
};

TEST_F(OpusExports, Identity) {
    EXPECT_EQ(Text(api.GetName), "Ogg Opus Audio");
    EXPECT_EQ(Text(api.GetExts), "*.opus");
    EXPECT_EQ(api.GetVersion(), 100);
    // Only the library's name is looked for, so the rest of the text can change without breaking
    // this.
    EXPECT_NE(Text(api.GetAbout).find("libopusfile"), std::string::npos);
}

TEST_F(OpusExports, FormatRecordAndTags) {
    const std::string path = EncodeOpus(dir, "t.opus", ToneWav(2, 48000, 4800),
                                        {"--title", "A title", "--artist", "An artist", "--album", "An album",
                                         "--genre", "A genre", "--date", "2001", "--comment", "COPYRIGHT=Someone",
                                         "--comment", "COMMENT=A remark"});
    // Naming the input, opening it and starting the stream must succeed in this order before the
    // queries below mean anything, hence ASSERT.
    ASSERT_TRUE(api.SetInputName(h, path.c_str()));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    DmFormatInfo16 info{};
    // size goes in as the room in info and must come back as the bytes filled in.
    std::uint32_t size = sizeof info;
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(info.Channels, 2u);
    // opusenc's bit rate varies with the content, so no exact value is expected.
    EXPECT_GT(info.BitRate, 0u);
    EXPECT_EQ(info.SampleRate, 48000u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    // 4800 frames * 1000 / 48000 is exactly 100 ms. Counting the encoder's pre-skip would show:
    // 312 more frames would give 106.
    EXPECT_EQ(api.GetSize(h), 100);
    EXPECT_TRUE(api.CanSetPos(h));
    void* text = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &text));
    const auto* t = static_cast<const DmTextInfo*>(text);
    // The tags change names on the way: artist is read as Author, date as Year and COMMENT as
    // Description.
    EXPECT_STREQ(t->Title, "A title");
    EXPECT_STREQ(t->Author, "An artist");
    EXPECT_STREQ(t->Album, "An album");
    EXPECT_STREQ(t->Genre, "A genre");
    EXPECT_STREQ(t->Year, "2001");
    EXPECT_STREQ(t->Copyright, "Someone");
    EXPECT_STREQ(t->Description, "A remark");
}

// What is not Ogg Opus is refused at DmInitStream with errInput (so that a
// host tries the next module), from a file and from the caller's stream
// alike, whatever the file's name says; the input stays open.
TEST_F(OpusExports, RefusesWhatIsNotOggOpus) {
    const std::string wav = dir.File("tone.wav");
    WriteFile(wav, ToneWav(2, 48000, 48000));
    // The output path is appended last, so each argv must end where its tool expects it, such as
    // after oggenc's -o.
    const auto encoded = [&](const std::vector<std::string>& argv, const std::string& out) {
        std::vector<std::string> command = argv;
        command.push_back(dir.File(out));
        EXPECT_EQ(RunTool(command), 0) << out;
        return ReadFile(dir.File(out));
    };
    const Bytes opus = ReadFile(EncodeOpus(dir, "good.opus", ToneWav(2, 48000, 4800)));
    Bytes badHead = opus;  // the OpusHead page fails its checksum
    // With a one-segment page, byte 40 is 12 bytes into OpusHead, in the informational input rate.
    // The header still parses, so only the checksum can give the damage away.
    badHead[40] ^= 0xFF;
    // The 60-byte cut keeps the 47-byte OpusHead page and 13 bytes of the next page's header. Ten
    // channels is real Opus, but beyond the eight that the standard surround mapping covers.
    const std::vector<RefusedInput> cases = {
        {"empty", {}},
        {"Vorbis in Ogg", encoded({"oggenc", "-Q", wav, "-o"}, "vorbis.ogg")},
        {"FLAC in Ogg", encoded({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "flac", "-f", "ogg"}, "flac.ogg")},
        {"an MP3 file", encoded({"ffmpeg", "-v", "error", "-y", "-i", wav}, "tone.mp3")},
        {"a WAV file", ReadFile(wav)},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"noise", PatternBytes(20000)},
        {"an Ogg stream of another codec", vorbis_testing::ForeignOggStream()},
        {"cut inside the Opus headers", Bytes(opus.begin(), opus.begin() + 60)},
        {"the OpusHead damaged", badHead},
        {"ten channels", ReadFile(EncodeOpus(dir, "ten.opus", ToneWav(10, 48000, 4800)))},
    };
    ExpectRefusedThroughEveryFeed(api, h, dir.File("refused.opus"), cases);
}

}  // namespace

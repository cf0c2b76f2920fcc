// The FFmpeg module as a host sees it through dlopen: identity, the format
// record and text block, and what it refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "ffdec_fixture.h"
#include "format_table.h"
#include "loaded_module.h"
#include "memory_stream.h"
#include "module_feeds.h"
#include "ogg_fixture.h"  // RunTool

using namespace testing_support;
using namespace ffdec_testing;

namespace {

class FfmpegExports : public LoadedModule {
protected:
    FfmpegExports() : LoadedModule("ffdec.dmod") {}
};

TEST_F(FfmpegExports, Identity) {
    EXPECT_EQ(Text(api.GetName), "FFmpeg Audio");
    EXPECT_EQ(api.GetVersion(), 100);
    const std::string about = Text(api.GetAbout);
    EXPECT_NE(about.find("FFmpeg Audio"), std::string::npos) << about;
    EXPECT_NE(about.find("Decoding by FFmpeg"), std::string::npos) << about;
    // This machine's FFmpeg reads every format of the table; last the
    // fallbacks for the formats with a module of their own.
    EXPECT_EQ(Text(api.GetExts),
              "*.mp3;*.flac;*.opus;*.m4a;*.m4b;*.mp4;*.aac;*.mka;*.webm;*.wv;*.ape;*.tta;*.mp2;*.spx;*.aiff;*.aif;"
              "*.aifc;*.au;*.caf;*.ac3;*.asf;*.w64;*.ogg;*.oga;*.wav;*");
}

TEST(FormatTable, ClaimsOnlyWhatTheLinkedFfmpegReads) {
    EXPECT_TRUE(ffdec::Readable({"mp3", "mp3", 0}));
    EXPECT_FALSE(ffdec::Readable({"xyz", "no-such-demuxer", 0}));
    EXPECT_FALSE(ffdec::Readable({"mp3", "mp3", 999999}));
}

TEST_F(FfmpegExports, FormatRecordAndTextBlockOfAnMp3) {
    const std::string mp3 = Encoded("tagged.mp3", {44100, 2, 1.0}, [] {
        auto options = AllTags();
        options.insert(options.end(), {"-c:a", "libmp3lame", "-b:a", "128k"});
        return options;
    }());
    void* text = nullptr;
    const DmFormatInfo16 info = FormatOnceTheStreamIsRead(mp3, text);
    EXPECT_EQ(info.Channels, 2u);
    EXPECT_NEAR(info.BitRate, 128000, 8000);
    EXPECT_EQ(info.SampleRate, 44100u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    void* again = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &again));
    EXPECT_EQ(again, text) << "one block, valid until the module is freed";
    const auto* t = static_cast<const DmTextInfo*>(again);
    testing_support::ExpectTexts(*t, AllTexts());

    // The next input starts with empty fields.
    ASSERT_TRUE(api.Close(h));
    const std::string plain = Encoded("plain.flac", {8000, 1, 0.5}, {"-c:a", "flac"});
    ASSERT_TRUE(api.SetInputName(h, plain.c_str()));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    EXPECT_STREQ(t->Title, "");
    EXPECT_STREQ(t->Author, "");
}

TEST_F(FfmpegExports, LongTagsAreCutAtACharacterBoundary) {
    std::string title;
    for (int i = 0; i < 300; ++i) title += "é";  // 600 bytes: byte 511 is the second of a character
    const std::string flac = Encoded("long.flac", {8000, 1, 0.5}, {"-c:a", "flac", "-metadata", "title=" + title});
    ASSERT_TRUE(api.SetInputName(h, flac.c_str()));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    void* text = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &text));
    EXPECT_EQ(std::string(static_cast<DmTextInfo*>(text)->Title), title.substr(0, 510));
}

DmBool DM_CALL RefuseOpen(void*, int32_t*, DmBool*) { return 0; }

// Inputs refused at DmOpen: the mode stays pmClosed, and a stream the caller
// did not open is not closed.
TEST_F(FfmpegExports, RefusesAnInputThatDoesNotOpen) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // file input; callback input when empty
        InputOpenCallback open;
        std::int32_t error;
    };
    const Case cases[] = {
        {"file input without a name", "", nullptr, errInput},
        {"missing file", dir.File("missing.mp3"), nullptr, errInput},
        {"a folder", dir.path().string(), nullptr, errInput},
        {"no callbacks", std::nullopt, nullptr, errNoCallback},
        {"open callback refuses", std::nullopt, &RefuseOpen, errInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream memory;
        if (c.file) {
            ASSERT_TRUE(api.SetInputMode(h, imFile));
            ASSERT_TRUE(api.SetInputName(h, c.file->empty() ? nullptr : c.file->c_str()));
        } else {
            ASSERT_TRUE(api.SetInputMode(h, imCallback));
            ASSERT_TRUE(api.SetInCB(h, c.open, &MemoryStream::Close, &MemoryStream::GetSize, &MemoryStream::Seek,
                                    &MemoryStream::Read, &memory));
        }
        EXPECT_FALSE(api.Open(h));
        EXPECT_EQ(api.LastError(h), c.error);
        EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
        EXPECT_EQ(memory.closes.load(), 0);
    }
}

// What FFmpeg cannot open as audio is refused at DmInitStream with
// errInput, from a file and from the caller's stream alike; the input stays
// open (and the caller's stream unclosed) until DmClose.
TEST_F(FfmpegExports, RefusesWhatHoldsNoAudio) {
    const std::string png = SharedFile("image.png");
    const std::string video = SharedFile("video.mkv");
    ASSERT_EQ(vorbis_testing::RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                       "color=c=red:s=32x32", "-frames:v", "1", png}),
              0);
    ASSERT_EQ(vorbis_testing::RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                       "testsrc=s=64x48:r=10:d=1", "-c:v", "mpeg4", video}),
              0);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Plain text, line " + std::to_string(i) + ", and nothing to hear.\n";
    const std::vector<RefusedInput> inputs = {
        {"text", Bytes(text.begin(), text.end())},
        {"empty", {}},
        {"PNG image", ReadFile(png)},
        {"video without audio", ReadFile(video)},
        {"noise", PatternBytes(20000)},
    };
    ExpectRefusedThroughEveryFeed(api, h, SharedFile("refused.bin"), inputs);
}

}  // namespace

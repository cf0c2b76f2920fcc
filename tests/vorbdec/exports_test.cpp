// The Ogg Vorbis module as a host sees it through dlopen: identity, the
// format record and text block, and which inputs it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "memory_stream.h"
#include "module_feeds.h"
#include "ogg_fixture.h"

using namespace testing_support;
using namespace vorbis_testing;

namespace {

// Hands the base class the module's file name; the test bodies then use api and h straight away,
// with no loading or creating of their own.
class VorbisExports : public LoadedModule {
protected:
    VorbisExports() : LoadedModule("vorbdec.dmod") {}
};

TEST_F(VorbisExports, Identity) {
    EXPECT_EQ(Text(api.GetName), "Ogg Vorbis Audio");
    EXPECT_EQ(Text(api.GetExts), "*.ogg");
    EXPECT_EQ(api.GetVersion(), 100);
    // The about text is matched by substring, so its other wording may change without breaking the
    // test, while the name and extensions above must match exactly.
    const std::string about = Text(api.GetAbout);
    EXPECT_NE(about.find("libvorbis"), std::string::npos) << about;
    EXPECT_NE(about.find("Ogg Vorbis Audio"), std::string::npos) << about;
}

TEST_F(VorbisExports, FormatRecordAndTextBlock) {
    // 4800 frames at 48000 Hz last 4800 / 48000 = 0.1 s, which is the 100 that GetSize must return
    // below in milliseconds.
    const std::string path =
        EncodeOgg(dir, "t.ogg", ToneWav(2, 48000, 4800), {"-t", "A title", "-a", "An artist", "-d", "2001"});
    void* text = nullptr;
    const DmFormatInfo16 info = FormatOnceTheStreamIsRead(path, text);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);
    EXPECT_EQ(info.Channels, 2u);
    EXPECT_GT(info.BitRate, 0u);
    EXPECT_EQ(info.SampleRate, 48000u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    EXPECT_EQ(api.GetSize(h), 100);
    EXPECT_TRUE(api.CanSetPos(h));
    // Asks a second time through a separate pointer, so that the two addresses can be compared.
    // The tags are then read through this one, which is why the call is an ASSERT: a failure must
    // stop the test before the cast pointer is used.
    void* again = nullptr;
    ASSERT_TRUE(api.GetInfo2(h, &again));
    EXPECT_EQ(again, text) << "one block, valid until the module is freed";
    const auto* t = static_cast<const DmTextInfo*>(again);
    EXPECT_STREQ(t->Title, "A title");
    EXPECT_STREQ(t->Author, "An artist");
    EXPECT_STREQ(t->Year, "2001");
}

// What is not Ogg Vorbis is refused at DmInitStream with errInput, from a
// file and from the caller's stream alike; the input stays open.
TEST_F(VorbisExports, RefusesWhatIsNotOggVorbis) {
    const std::string good = EncodeOgg(dir, "good.ogg", ToneWav(1, 8000, 8000));
    const Bytes vorbis = ReadFile(good);
    const auto pages = PageOffsets(vorbis);
    // Guards the pages[1] index below, and shows that audio pages follow the header pages.
    ASSERT_GE(pages.size(), 3u);
    Bytes badSetup = vorbis;  // the page with the comment and setup headers fails its checksum
    // XOR with 0xFF inverts all eight bits, so the byte is certain to differ. An Ogg page's
    // checksum covers its header and body, so one changed byte is enough to spoil the page, while
    // the identification header in pages[0] stays intact.
    badSetup[pages[1] + 60] ^= 0xFF;
    // Other codecs in Ogg, and an MP3 file, as ffmpeg encodes them.
    const std::string wav = dir.File("tone.wav");
    WriteFile(wav, ToneWav(1, 48000, 48000));
    // The codec options go after the input and before the output name, because ffmpeg applies
    // options to the file that follows them. With an empty list the .mp3 extension alone selects
    // the format.
    const auto encoded = [&](const std::string& name, const std::vector<std::string>& codec) {
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-i", wav};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(dir.File(name));
        EXPECT_EQ(RunTool(argv), 0) << name;
        return ReadFile(dir.File(name));
    };
    // The 100-byte cut falls inside the second page: the first takes 27 header bytes, 1 lacing
    // value and the 30-byte identification header, 58 in all, so only 42 bytes of the next remain.
    const std::vector<RefusedInput> cases = {
        {"Opus in Ogg", encoded("opus.ogg", {"-c:a", "libopus", "-f", "ogg"})},
        {"FLAC in Ogg", encoded("flac.ogg", {"-c:a", "flac", "-f", "ogg"})},
        {"an MP3 file", encoded("tone.mp3", {})},
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"a WAV file", ToneWav(2, 44100, 1000)},
        {"noise", PatternBytes(20000)},
        {"an Ogg stream of another codec", ForeignOggStream()},
        {"cut inside the Vorbis headers", Bytes(vorbis.begin(), vorbis.begin() + 100)},
        {"the setup header damaged", badSetup},
    };
    ExpectRefusedThroughEveryFeed(api, h, dir.File("refused.bin"), cases);
}

// Each input answers for itself, whatever the input before it could do.
TEST_F(VorbisExports, CanSetPosFollowsEachInput) {
    const std::string path = EncodeOgg(dir, "s.ogg", ToneWav(1, 8000, 4000));
    struct Case {
        const char* name;
        int feed;  // 0 file, 1 seekable callbacks, 2 stream callbacks
        bool canSetPos;
    };
    // All rounds share the one instance h, and the expected answer flips from each round to the
    // next until the last, so a value left over from the previous input would show up.
    for (const Case& c : {Case{"stream", 2, false}, Case{"file", 0, true}, Case{"stream", 2, false},
                          Case{"seekable callbacks", 1, true}}) {
        SCOPED_TRACE(c.name);
        MemoryStream memory;
        memory.bytes = ReadFile(path);
        memory.canSeek = c.feed == 1;
        // Mode first, then the matching source: a path for feed 0, otherwise callbacks on memory,
        // which can seek only for feed 1.
        ASSERT_TRUE(api.SetInputMode(h, c.feed == 0 ? imFile : imCallback));
        ASSERT_TRUE(c.feed == 0 ? api.SetInputName(h, path.c_str()) : memory.Install(api.SetInCB, h));
        ASSERT_TRUE(api.Open(h));
        EXPECT_EQ(api.CanSetPos(h) != 0, c.canSetPos) << "opened";
        ASSERT_TRUE(api.InitStream(h));
        EXPECT_EQ(api.CanSetPos(h) != 0, c.canSetPos) << "stream read";
        // Closed inside the round, while the MemoryStream behind the callbacks still exists and
        // before the next round opens h again.
        EXPECT_TRUE(api.Close(h));
    }
}

// An open callback that reports failure and writes nothing through its size and seek pointers.
DmBool DM_CALL RefuseOpen(void*, int32_t*, DmBool*) { return 0; }

TEST_F(VorbisExports, OpenRefusals) {
    // The steps run in order on one instance and build on each other: no name yet, then a name
    // without a file, then callback mode with nothing installed, then an open callback that fails.
    EXPECT_FALSE(api.Open(h)) << "file input without a name";
    EXPECT_EQ(api.LastError(h), errInput);
    ASSERT_TRUE(api.SetInputName(h, dir.File("missing.ogg").c_str()));
    EXPECT_FALSE(api.Open(h));
    EXPECT_EQ(api.LastError(h), errInput);
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);

    ASSERT_TRUE(api.SetInputMode(h, imCallback));
    EXPECT_FALSE(api.Open(h));
    EXPECT_EQ(api.LastError(h), errNoCallback);
    MemoryStream memory;
    // Only the open callback is replaced; the close callback is the real one that counts, so a
    // mistaken close after the refusal would raise memory.closes above 0.
    ASSERT_TRUE(api.SetInCB(h, &RefuseOpen, &MemoryStream::Close, &MemoryStream::GetSize, &MemoryStream::Seek,
                            &MemoryStream::Read, &memory));
    EXPECT_FALSE(api.Open(h));
    EXPECT_EQ(api.LastError(h), errInput);
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    EXPECT_EQ(memory.closes.load(), 0) << "a stream that did not open is not closed";
}

}  // namespace

// The WMA module as a host sees it through dlopen: identity, the exports it
// answers whatever the handle, where its mode rules differ from the wave
// module's, the format record and the text block, and what DmOpen refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "asfdec_fixture.h"

using namespace asfdec_testing;
using namespace testing_support;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class AsfExports : public AsfModuleTest {};

TEST_F(AsfExports, IdentityWithoutAHandle) {
    char name[20];
    // The size goes in as the buffer's capacity and comes back as the text's length without the
    // terminator: 20 in, 19 out.
    std::uint32_t size = sizeof name;
    ASSERT_TRUE(api.GetName(name, &size));
    EXPECT_STREQ(name, "Windows Media Audio");
    EXPECT_EQ(size, 19u);
    // Five characters need six bytes with the terminator, so a capacity of 5 is refused.
    size = 5;
    EXPECT_FALSE(api.GetExts(name, &size));
    EXPECT_EQ(size, 5u) << "\"*.wma\" is five long";
    size = sizeof name;
    ASSERT_TRUE(api.GetExts(name, &size));
    EXPECT_STREQ(name, "*.wma");
    EXPECT_EQ(api.GetVersion(), 210);
    std::uint32_t aboutSize = 0;
    // With no buffer this call only asks for the length, so its result is not checked.
    api.GetAbout(nullptr, &aboutSize);
    std::string about(aboutSize + 1, '\0');
    // The capacity passed next counts the terminator, matching the buffer made above. The call
    // sets aboutSize back to the text's length, and the resize then drops the extra byte.
    ++aboutSize;
    ASSERT_TRUE(api.GetAbout(about.data(), &aboutSize));
    about.resize(aboutSize);
    EXPECT_EQ(about.find('\n'), std::string::npos) << "one line";
    EXPECT_NE(about.find("Windows Media Audio"), std::string::npos);
    EXPECT_NE(about.find("decoder interface"), std::string::npos);
    EXPECT_NE(about.find("1998-99"), std::string::npos);
}

// These answer from their arguments alone: any handle, a valid one
// included, gets the same result; a valid one also gets the error.
TEST_F(AsfExports, ExportsThatLookAtNoHandle) {
    // Its address is a non-null pointer that leads to no module, a different case from the null
    // handle.
    int notAModule = 0x1234;
    for (DmHandle handle : {static_cast<DmHandle>(nullptr), static_cast<DmHandle>(&notAModule), h}) {
        SCOPED_TRACE(handle == h ? "module handle" : "bad handle");
        EXPECT_TRUE(api.SetInputMode(handle, imFile));
        EXPECT_FALSE(api.SetInputMode(handle, imCallback));
        EXPECT_FALSE(api.SetPriority(handle, 2));
        // Starts at 1 so that the 0 below proves the export wrote its answer.
        DmBool has = 1;
        EXPECT_TRUE(api.HasEQ(handle, &has));
        EXPECT_EQ(has, 0);
        EXPECT_FALSE(api.UseEQ(handle, 1));
        EXPECT_FALSE(api.EQ(handle, 1, 2, 3));
    }
    // Left by the refused calls on h in the loop's last round.
    EXPECT_EQ(api.LastError(h), errNotImplemented);
    EXPECT_FALSE(api.SetInputMode(h, imCallback));
    EXPECT_EQ(api.LastError(h), errNotImplemented);
    EXPECT_TRUE(api.SetInputMode(h, imFile));
    EXPECT_EQ(api.LastError(h), errNone) << "accepting 0 sets nothing";
    // Every other export still checks the handle.
    EXPECT_EQ(api.GetPlayerMode(&notAModule), -1);
    EXPECT_FALSE(api.SetOutputMode(&notAModule, omFile));
    EXPECT_FALSE(api.CanPause(nullptr));
}

// Covers the output modes, the text block before a file, and what is still allowed once the stream
// is ready.
TEST_F(AsfExports, ModeRulesOfItsOwn) {
    const std::string path = Wma("tone.wma", {22050, 2, 1.0});
    EXPECT_FALSE(api.SetOutputMode(h, omDirectSound));
    EXPECT_EQ(api.LastError(h), errNotImplemented);
    EXPECT_TRUE(api.SetOutputMode(h, 7)) << "stored unchecked";
    EXPECT_FALSE(api.GetInfo2(h, nullptr));
    EXPECT_EQ(api.LastError(h), errWrongMode) << "no text block before a file";
    // Opens and initialises, which leaves pmReady. It succeeds with output mode 7 still set, so
    // neither step depends on a known mode.
    OpenFile(path);
    EXPECT_TRUE(api.SetBuffers(h, 4, 0)) << "allowed below pmPlaying";
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);
    // OpenFile has already initialised the stream, so this second call comes in the wrong mode.
    EXPECT_FALSE(api.InitStream(h)) << "pmOpened only";
    EXPECT_EQ(api.LastError(h), errWrongMode);
    EXPECT_TRUE(api.CanPause(h));
}

// Walks GetInfo1 through its two refusals, a record too small and a stream not yet initialised,
// before the call that fills the record.
TEST_F(AsfExports, FormatRecordOfSixteenBytes) {
    const std::string path = Wma("tone.wma", {48000, 1, 1.0}, {"-c:a", "wmav2", "-b:a", "64k"});
    DmFormatInfo16 info{};
    std::uint32_t size = 12;
    api.SetPriority(h, 0);  // leaves errNotImplemented waiting
    // The size is 12 where 16 are needed; the call refuses and writes the needed size back.
    // Without the error planted above, errNone below would not show that this call cleared it.
    EXPECT_FALSE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(api.LastError(h), errNone) << "a record too small clears the error";

    ASSERT_TRUE(api.SetInputName(h, path.c_str()));
    ASSERT_TRUE(api.Open(h));
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
    // Now the size is right, so the refusal can only come from the mode: the file is open but its
    // stream is not initialised.
    size = 16;
    EXPECT_FALSE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(api.LastError(h), errWrongMode);

    ASSERT_TRUE(api.InitStream(h));
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(info.Channels, 1u);
    // The encoder was asked for 64 kbit/s; the range leaves room for the rate the file really
    // reports.
    EXPECT_GT(info.BitRate, 60000u);
    EXPECT_LT(info.BitRate, 90000u);
    EXPECT_EQ(info.SampleRate, 48000u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    // Milliseconds: the one-second tone may measure from 940 to 1060.
    EXPECT_NEAR(api.GetSize(h), 1000, 60);
    EXPECT_TRUE(api.CanSetPos(h));
}

// The pointer is fetched once and read again after InitStream and after the refused Open, so the
// block has to stay at one address while its contents change.
TEST_F(AsfExports, TextBlockEmptyUntilTheStreamIsReadAndClearedByEveryOpen) {
    // The codec must be named here, because Wma adds its default only when the options are empty.
    std::vector<std::string> options{"-c:a", "wmav2"};
    for (const auto& tag : NativeTags()) options.push_back(tag);
    const std::string path = Wma("tagged.wma", {22050, 1, 1.0}, options);
    ASSERT_TRUE(api.SetInputName(h, path.c_str()));
    ASSERT_TRUE(api.Open(h));
    const DmTextInfo* text = TextInfo();
    ASSERT_NE(text, nullptr);
    const DmTextInfo empty{};
    // Compares the whole record byte for byte, not just its texts as strings.
    EXPECT_EQ(std::memcmp(text, &empty, sizeof empty), 0) << "seven empty fields before DmInitStream";

    ASSERT_TRUE(api.InitStream(h));
    testing_support::ExpectTexts(*text, NativeTexts());

    // The order shows here: Open clears the texts before it refuses for the mode, so a failed call
    // still loses them.
    EXPECT_FALSE(api.Open(h)) << "a file is open";
    EXPECT_EQ(api.LastError(h), errWrongMode);
    EXPECT_EQ(std::memcmp(text, &empty, sizeof empty), 0) << "cleared all the same";
}

TEST_F(AsfExports, OpenRefusals) {
    // Named like a WMA file but filled with the letter x, so the refusal has to come from the
    // content.
    WriteFile(dir.File("text.wma"), Bytes(4000, 'x'));
    // Real audio in another container, which must be refused just as plain text is.
    const std::string flac = media_testing::EncodeTone(dir, "tone.flac", {22050, 1, 0.5}, {"-c:a", "flac"});
    struct Case {
        const char* what;
        const char* name;  // null: no name
        std::int32_t error;
    };
    // These strings stay alive for the whole test because the cases hold only their c_str
    // pointers.
    const std::string missing = dir.File("missing.wma");
    const std::string text = dir.File("text.wma");
    // A file name of 1104 characters. This case alone expects errInternal instead of errInput.
    const std::string tooLong = dir.File(std::string(1100, 'x') + ".wma");
    const Case cases[] = {
        {"no name", nullptr, errInput},
        {"missing file", missing.c_str(), errInput},
        {"not ASF", text.c_str(), errInput},
        {"FLAC", flac.c_str(), errInput},
        {"name longer than the reader takes", tooLong.c_str(), errInternal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the name succeeds even for null or a missing file; the failure shows only at
        // Open.
        ASSERT_TRUE(api.SetInputName(h, c.name));
        EXPECT_FALSE(api.Open(h));
        EXPECT_EQ(api.LastError(h), c.error);
        // A refused Open leaves the module closed, which lets the next case use the same handle.
        EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    }
}

// A file name is any byte string: one that is not UTF-8 opens as well, and
// plays what ffmpeg decodes from the file.
TEST_F(AsfExports, AnyByteStringNamesAFile) {
    const std::string original = Wma("tone.wma", {22050, 1, 0.5});
    const Bytes reference = media_testing::FfmpegPcm(original);
    struct Case {
        const char* what;
        const char* name;
    };
    // Each hex escape ends at the next backslash or at the dot, since neither is a hex digit.
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9.wma"},
        {"a Latin-1 byte", "caf\xE9.wma"},
        {"a cut UTF-8 character", "\xC3.wma"},
        {"an encoded surrogate", "\xED\xB2\x80.wma"},
        {"bytes of no character set", "\xFF\xFE\x80.wma"},
    };
    // Set once: the output mode and the callback stay in force through each Close and Open below.
    ToCallbacks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(c.name);
        // Each case plays a copy of the same file, so one reference serves them all and only the
        // name differs.
        std::filesystem::copy_file(original, path);
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        ASSERT_TRUE(api.Open(h)) << api.LastError(h);
        ASSERT_TRUE(api.InitStream(h));
        // The sink keeps adding blocks; without this the second case would compare two playings
        // with one reference.
        sink.blocks.clear();
        ASSERT_TRUE(api.Play(h));
        // Blocks arrive while playback runs, so the comparison has to wait for the end.
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(sink.AllBytes() == reference);
        // Needed before the next round, as Open refuses while a file is open.
        ASSERT_TRUE(api.Close(h));
    }
}

}  // namespace

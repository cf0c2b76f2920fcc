// The wave module's exports as a host sees them through dlopen: handle
// checks, the query protocols, settings and their mode rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "memory_stream.h"
#include "module_api.h"
#include "wav_file.h"

using testing_support::BinPath;
using testing_support::ModuleApi;

namespace {

// Calls the wave module's exports through the function table api on the instance h and checks
// return values, last errors and modes; no playback ever starts here. A refused call returns false
// and in many cases leaves a code that LastError hands out once and then clears, so the tests read
// it right after the call they check. Settings are tried in pmClosed first and then in pmOpened,
// which Open reaches and Close leaves again. The query tests pass a buffer with its size and
// expect the needed size back even when the call is refused.
class RiffExports : public testing_support::LoadedModule {
protected:
    RiffExports() : LoadedModule("riffdec.dmod") {}
};

TEST_F(RiffExports, Identity) {
    EXPECT_EQ(api.GetVersion(), 120);
    uint32_t size = 0;
    EXPECT_FALSE(api.GetAbout(nullptr, &size));
    // The refused call above has stored the text length without the terminator, so the buffer
    // needs one byte more than size.
    std::string about(size + 1, '\0');
    size += 1;
    ASSERT_TRUE(api.GetAbout(about.data(), &size));
    // After the successful call size is the bare length again; without this cut the terminator
    // would stay at the end of the last line.
    about.resize(size);
    // Five lines: title, credit, empty line, years and maker, web address.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = about.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(about.substr(start, nl - start));
    // The loop stores a line only when it finds a newline after it, so the text behind the last
    // newline is added here.
    lines.push_back(about.substr(start));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[2].empty());
    EXPECT_NE(lines[3].find("1998-2000"), std::string::npos);
}

// The size-query protocol, on the name (10 characters) and extensions.
TEST_F(RiffExports, SizeQueryTable) {
    struct Case {
        bool withBuffer;
        uint32_t size;
        bool result;
        bool copied;
    };
    // The ten characters need eleven bytes with their terminator: 10 is one byte short and must
    // copy nothing, 11 is the smallest size that succeeds.
    const Case cases[] = {{false, 0, false, false}, {true, 0, false, false}, {true, 10, false, false},
                          {true, 11, true, true},   {true, 64, true, true}};
    for (const auto& c : cases) {
        char buffer[64];
        // The filler makes a write visible: a refused call that copied even part of the name would
        // replace the first x with W.
        std::memset(buffer, 'x', sizeof buffer);
        uint32_t size = c.size;
        EXPECT_EQ(api.GetName(c.withBuffer ? buffer : nullptr, &size) != 0, c.result) << c.size;
        // The length comes back as 10 after a refusal and after a success alike, never as the
        // capacity passed in.
        EXPECT_EQ(size, 10u) << c.size;
        if (c.copied) {
            EXPECT_STREQ(buffer, "Wave Audio");
        } else {
            EXPECT_EQ(buffer[0], 'x') << "buffer written for size " << c.size;
        }
    }
    char exts[16];
    uint32_t size = sizeof exts;
    ASSERT_TRUE(api.GetExts(exts, &size));
    EXPECT_STREQ(exts, "*.wav");
    EXPECT_EQ(size, 5u);
}

// Every export that takes a handle refuses null and a pointer to another
// value, and leaves the last error as it was.
TEST_F(RiffExports, BadHandlesAreRefusedWithoutSettingAnError) {
    // A real variable rather than an invented address, so a check that reads the first four bytes
    // behind the handle finds readable memory. Its value is compared again after the loop to show
    // that no export wrote to it.
    int32_t notAModule = 0x12345678;
    ASSERT_FALSE(api.UseEQ(h, 1));  // leaves errNotImplemented waiting
    for (DmHandle bad : {static_cast<DmHandle>(nullptr), static_cast<DmHandle>(&notAModule)}) {
        uint32_t u = 0;
        DmBool b = 0;
        void* p = nullptr;
        char rec[16];
        EXPECT_FALSE(api.DeInitModule(bad));
        EXPECT_EQ(api.LastError(bad), -1);
        EXPECT_EQ(api.GetPlayerMode(bad), -1);
        EXPECT_EQ(api.GetSize(bad), -1);
        EXPECT_EQ(api.GetPos(bad), -1);
        EXPECT_FALSE(api.SetInputMode(bad, 0));
        EXPECT_FALSE(api.SetInputName(bad, "x"));
        EXPECT_FALSE(api.SetOutputMode(bad, 1));
        EXPECT_FALSE(api.SetOutputName(bad, "x"));
        EXPECT_FALSE(api.SetOutputDev(bad, 0));
        EXPECT_FALSE(api.SetDevNum(bad, 0));
        EXPECT_FALSE(api.SetBuffers(bad, 1, 1));
        EXPECT_FALSE(api.SetLimits(bad, 0, 0));
        EXPECT_FALSE(api.SetPriority(bad, 0));
        EXPECT_FALSE(api.SetWindow(bad, nullptr));
        EXPECT_FALSE(api.UseOutCB(bad, 1));
        EXPECT_FALSE(api.SetOutCB(bad, nullptr, nullptr, nullptr));
        EXPECT_FALSE(api.SetInCB(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(api.SetExtras(bad, 0));
        EXPECT_FALSE(api.Open(bad));
        EXPECT_FALSE(api.InitStream(bad));
        EXPECT_FALSE(api.Play(bad));
        EXPECT_FALSE(api.Pause(bad));
        EXPECT_FALSE(api.Resume(bad));
        EXPECT_FALSE(api.Stop(bad));
        EXPECT_FALSE(api.Close(bad));
        EXPECT_FALSE(api.SetPos(bad, 0));
        EXPECT_FALSE(api.CanSetPos(bad));
        EXPECT_FALSE(api.CanPause(bad));
        // 16 bytes are more than the 12 the record takes, so a short buffer cannot be the reason
        // for this refusal.
        u = sizeof rec;
        EXPECT_FALSE(api.GetInfo1(bad, rec, &u));
        EXPECT_FALSE(api.GetInfo2(bad, &p));
        EXPECT_FALSE(api.CanSetVolume(bad, &b));
        EXPECT_FALSE(api.GetVolume(bad, &u));
        EXPECT_FALSE(api.SetVolume(bad, 0));
        EXPECT_FALSE(api.HasEQ(bad, &b));
        EXPECT_FALSE(api.UseEQ(bad, 1));
        EXPECT_FALSE(api.EQ(bad, 0, 0, 0));
    }
    EXPECT_EQ(notAModule, 0x12345678);
    // The error left by UseEQ outlives both rounds; LastError on a bad handle has not used it up
    // either.
    EXPECT_EQ(api.LastError(h), errNotImplemented);
}

TEST_F(RiffExports, LastErrorIsReadOnceAndModeEndsClosed) {
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    EXPECT_EQ(api.LastError(h), errNone);
    EXPECT_FALSE(api.EQ(h, 1, 2, 3));
    EXPECT_EQ(api.LastError(h), errNotImplemented);
    EXPECT_EQ(api.LastError(h), errNone);
    DmBool has = 0;
    EXPECT_FALSE(api.HasEQ(h, &has));
    EXPECT_EQ(has, 0);
    // The first call showed that 0 stays 0; starting from 7 also rules out that the export writes
    // a 0 of its own.
    has = 7;
    EXPECT_FALSE(api.HasEQ(h, &has));
    EXPECT_EQ(has, 7) << "DmHasEQ leaves the flag as it was";
    EXPECT_EQ(api.LastError(h), errNone);
    EXPECT_TRUE(api.CanPause(h));
    EXPECT_TRUE(api.SetExtras(h, 99));
}

TEST_F(RiffExports, RecordQuery) {
    uint32_t size = 0;
    // Asking for the size is no error: the call returns false and reports 12, but the last error
    // stays errNone.
    EXPECT_FALSE(api.GetInfo1(h, nullptr, &size));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(api.LastError(h), errNone);

    DmFormatInfo12 info{};
    // One byte short is answered like the size query, with no error, although the mode is wrong
    // too: the size is checked before the mode.
    size = 11;
    EXPECT_FALSE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(api.LastError(h), errNone);

    size = 12;  // big enough, but pmClosed is below pmReady
    EXPECT_FALSE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(api.LastError(h), errWrongMode);

    void* ext = reinterpret_cast<void*>(1);
    EXPECT_FALSE(api.GetInfo2(h, &ext));
    EXPECT_EQ(api.LastError(h), errWrongMode);
}

TEST_F(RiffExports, LimitsAndBuffers) {
    EXPECT_TRUE(api.SetLimits(h, 5000, 0));
    EXPECT_TRUE(api.SetLimits(h, 5000, 0xFFFFFFFFu));
    // A start behind the end is accepted as well; setting the limits does not compare the two.
    EXPECT_TRUE(api.SetLimits(h, 7000, 2000));
    EXPECT_TRUE(api.SetBuffers(h, 0, 0));
    EXPECT_EQ(api.LastError(h), errNone);
}

TEST_F(RiffExports, PriorityIsStoredBelowPlaying) {
    EXPECT_TRUE(api.SetPriority(h, 2));
    EXPECT_TRUE(api.SetPriority(h, 12345));  // only checked when applied
    EXPECT_EQ(api.LastError(h), errNone);
}

// Settings refused in the modes their rules exclude, with errWrongMode and
// nothing else changed. pmOpened is reached by opening a named file; the
// higher modes come with the input and playback.
TEST_F(RiffExports, SettingsRefusedOutsideTheirModes) {
    using Setter = std::function<DmBool()>;
    struct Case {
        const char* name;
        Setter call;
        // Also selects the expected last error in pmOpened: errNone if true, errWrongMode if
        // false.
        bool allowedWhenOpened;
    };
    // Both loops run this one table, so each setter is called once in pmClosed and once in
    // pmOpened with the same arguments.
    const std::vector<Case> cases = {
        {"SetInputMode", [&] { return api.SetInputMode(h, 0); }, false},
        {"SetInputName", [&] { return api.SetInputName(h, "x.wav"); }, false},
        {"SetOutputDev", [&] { return api.SetOutputDev(h, 0); }, false},
        {"SetInCB", [&] { return api.SetInCB(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, false},
        {"SetOutputMode", [&] { return api.SetOutputMode(h, 1); }, true},
        {"SetOutputName", [&] { return api.SetOutputName(h, "out.wav"); }, true},
        {"SetDevNum", [&] { return api.SetDevNum(h, -1); }, true},
        {"SetBuffers", [&] { return api.SetBuffers(h, 4, 4096); }, true},
        {"SetWindow", [&] { return api.SetWindow(h, nullptr); }, true},
        {"UseOutCB", [&] { return api.UseOutCB(h, 0x100); }, true},
        {"SetOutCB", [&] { return api.SetOutCB(h, nullptr, nullptr, nullptr); }, true},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.call()) << c.name << " in pmClosed";

    // The first loop left x.wav as the input name, so an existing file has to be named before
    // Open. This one is the running test program and no WAV, yet Open accepts it: the format is
    // not examined until InitStream.
    ASSERT_TRUE(api.SetInputName(h, "/proc/self/exe"));
    ASSERT_TRUE(api.Open(h));
    ASSERT_EQ(api.GetPlayerMode(h), pmOpened);
    for (const auto& c : cases) {
        EXPECT_EQ(c.call() != 0, c.allowedWhenOpened) << c.name << " in pmOpened";
        // Reading the error for each case also clears it; otherwise the errWrongMode of the
        // refused setters would still be waiting when the allowed ones are checked.
        EXPECT_EQ(api.LastError(h), c.allowedWhenOpened ? errNone : errWrongMode) << c.name;
    }
    EXPECT_FALSE(api.Open(h));
    EXPECT_EQ(api.LastError(h), errWrongMode);
    // pmOpened is not enough for Play; InitStream has to come first.
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errWrongMode);
    EXPECT_TRUE(api.Close(h));
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    // Closing an instance that is already closed succeeds.
    EXPECT_TRUE(api.Close(h));
}

TEST_F(RiffExports, OpenWithoutNameMissingFileOrDirectory) {
    EXPECT_FALSE(api.Open(h));
    EXPECT_EQ(api.LastError(h), errInput);
    // The directory is a case of its own because Linux lets a directory be opened for reading and
    // fails only when data is read from it.
    for (const std::string& name : {std::string("/nonexistent/file.wav"), dir.path().string()}) {
        SCOPED_TRACE(name);
        // The name is taken without a look at the file system; a bad one shows up only in Open.
        EXPECT_TRUE(api.SetInputName(h, name.c_str()));
        EXPECT_FALSE(api.Open(h));
        EXPECT_EQ(api.LastError(h), errInput);
        EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    }
}

// Each open answers for its own input: a file after a stream that could not
// seek is seekable again.
TEST_F(RiffExports, CanSetPosIsAnsweredAnewForEachInput) {
    testing_support::MemoryStream unseekable;
    unseekable.bytes = testing_support::CanonicalWav(testing_support::PcmFormat{}, testing_support::PatternBytes(400));
    unseekable.canSeek = false;
    // The file gets the same bytes as the stream, so the two answers can differ only because of
    // the input's ability to seek.
    testing_support::WriteFile(dir.File("a.wav"), unseekable.bytes);

    ASSERT_TRUE(api.SetInputMode(h, imCallback));
    ASSERT_TRUE(unseekable.Install(api.SetInCB, h));
    ASSERT_TRUE(api.Open(h));
    EXPECT_FALSE(api.CanSetPos(h));
    // Without this Close the next SetInputMode would be refused, as the input cannot be changed in
    // pmOpened.
    ASSERT_TRUE(api.Close(h));

    ASSERT_TRUE(api.SetInputMode(h, imFile));
    ASSERT_TRUE(api.SetInputName(h, dir.File("a.wav").c_str()));
    ASSERT_TRUE(api.Open(h));
    EXPECT_TRUE(api.CanSetPos(h));
}

TEST_F(RiffExports, CallbackInputWithoutCallbacksNamesTheMissingCallback) {
    ASSERT_TRUE(api.SetInputMode(h, imCallback));
    EXPECT_FALSE(api.Open(h));
    // The code differs from the errInput of a missing file, so a host can tell an incomplete setup
    // from an unreadable input.
    EXPECT_EQ(api.LastError(h), errNoCallback);
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
}

// Each instance owns its state: a second instance of the same library neither
// disturbs nor is disturbed by the first.
TEST_F(RiffExports, SecondInstanceHasItsOwnState) {
    DmHandle second = api.InitModule();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, h);
    ASSERT_TRUE(api.SetInputName(second, "/proc/self/exe"));
    ASSERT_TRUE(api.Open(second));
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    EXPECT_FALSE(api.UseEQ(h, 1));
    // The error was raised on h, so the second instance must not see it.
    EXPECT_EQ(api.LastError(second), errNone);
    // The second instance is released while still in pmOpened, without a Close before it. The
    // error waiting on h has to survive that, which the next line checks.
    EXPECT_TRUE(api.DeInitModule(second));
    EXPECT_EQ(api.LastError(h), errNotImplemented);
}

}  // namespace

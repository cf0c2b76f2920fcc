// Property writes, the stage calls, the volume and equalizer operations and
// the text queries, checked call by call against the scripted module.
#include <functional>

#include "scripted_module_fixture.h"
#include "vx_player.h"

using player::TVxaException;
using player::TVxPlayer;
using player_testing::Hex;
using player_testing::ScriptedModulePath;

using Lines = std::vector<std::string>;

namespace {

class Control : public player_testing::ScriptedModuleTest {
protected:
    // Clearing the log after the load lets tests compare the complete list of calls their own
    // steps cause.
    void Load() {
        p.SetPathToDLL(ScriptedModulePath());
        p.LoadModule();
        ClearCalls();
    }
    // The code of the TVxaException that action raises; -1 when none.
    static int CodeOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const TVxaException& e) {
            return e.ErrorCode();
        }
        // The value -1 is free to mean "nothing raised": 0 is a code that can be raised, and a
        // module's -1 is raised as 255. An exception of another type is not caught and fails the
        // test.
        return -1;
    }

    TVxPlayer p;
};

TEST_F(Control, DefaultsAndWritesWithoutAModuleAreOnlyStored) {
    EXPECT_EQ(p.BuffersCount(), 8);
    EXPECT_EQ(p.BufferSize(), 16384);
    EXPECT_EQ(p.InputMode(), imFile);
    EXPECT_EQ(p.OutputMode(), omMMSystem);
    EXPECT_EQ(p.OutputDevNum(), 0);
    EXPECT_EQ(p.Priority(), 0);
    EXPECT_FALSE(p.Initialized());
    EXPECT_FALSE(p.UseEqualizer());

    p.SetInputMode(imCallback);
    p.SetInputName("in.wav");
    p.SetOutputMode(omFile);
    p.SetOutputName("out.wav");
    p.SetStartPos(100);
    p.SetEndPos(500);
    p.SetPriority(1);
    p.SetBuffersCount(4);
    p.SetBufferSize(8196);
    p.SetOutputDevNum(-1);
    // Without a module the wish for an equalizer is simply stored; with one loaded, the same write
    // first asks whether there is an equalizer.
    p.SetUseEqualizer(true);
    EXPECT_EQ(p.InputMode(), imCallback);
    EXPECT_EQ(p.InputName(), "in.wav");
    EXPECT_EQ(p.OutputMode(), omFile);
    EXPECT_EQ(p.OutputName(), "out.wav");
    EXPECT_EQ(p.StartPos(), 100);
    EXPECT_EQ(p.EndPos(), 500);
    EXPECT_EQ(p.Priority(), 1);
    EXPECT_EQ(p.BuffersCount(), 4);
    EXPECT_EQ(p.BufferSize(), 8196);
    EXPECT_EQ(p.OutputDevNum(), -1);
    EXPECT_TRUE(p.UseEqualizer());
    EXPECT_TRUE(Calls().empty());
}

// The call text starts with the export's name, which the refusal test cuts out to know what to
// refuse. The stored check asks the getter for the new value, so it must be false before the
// write.
struct ForwardCase {
    const char* what;
    std::function<void(TVxPlayer&)> write;
    std::string call;
    std::function<bool(const TVxPlayer&)> stored;
};

// Each write with the values the module receives; the limits and buffers
// travel with the current value of their partner.
const ForwardCase kForwardCases[] = {
    {"InputMode", [](TVxPlayer& p) { p.SetInputMode(imCallback); }, "DmSetInputMode 1",
     [](const TVxPlayer& p) { return p.InputMode() == imCallback; }},
    {"InputName", [](TVxPlayer& p) { p.SetInputName("a b.wav"); }, "DmSetInputName [a b.wav]",
     [](const TVxPlayer& p) { return p.InputName() == "a b.wav"; }},
    {"OutputMode", [](TVxPlayer& p) { p.SetOutputMode(omCallback); }, "DmSetOutputMode 3",
     [](const TVxPlayer& p) { return p.OutputMode() == omCallback; }},
    {"OutputName", [](TVxPlayer& p) { p.SetOutputName("o.wav"); }, "DmSetOutputName [o.wav]",
     [](const TVxPlayer& p) { return p.OutputName() == "o.wav"; }},
    {"StartPos", [](TVxPlayer& p) { p.SetStartPos(100); }, "DmSetLimits 100 500",
     [](const TVxPlayer& p) { return p.StartPos() == 100; }},
    {"EndPos", [](TVxPlayer& p) { p.SetEndPos(700); }, "DmSetLimits 100 700",
     [](const TVxPlayer& p) { return p.EndPos() == 700; }},
    {"Priority", [](TVxPlayer& p) { p.SetPriority(-2); }, "DmSetPriority -2",
     [](const TVxPlayer& p) { return p.Priority() == -2; }},
    {"BuffersCount", [](TVxPlayer& p) { p.SetBuffersCount(4); }, "DmSetBuffers 4 16384",
     [](const TVxPlayer& p) { return p.BuffersCount() == 4; }},
    {"BufferSize", [](TVxPlayer& p) { p.SetBufferSize(8196); }, "DmSetBuffers 4 8196",
     [](const TVxPlayer& p) { return p.BufferSize() == 8196; }},
    {"OutputDevNum", [](TVxPlayer& p) { p.SetOutputDevNum(-1); }, "DmSetDevNum -1",
     [](const TVxPlayer& p) { return p.OutputDevNum() == -1; }},
};

TEST_F(Control, ForwardedWritesReachTheModuleAndAreStored) {
    // Both limits get values before the load so that the partner value is visible in the table:
    // the StartPos row sends 100 with the stored 500, then the EndPos row sends 700 with the 100
    // just written. The buffer rows work the same way, first 4 with the default 16384, then 8196
    // with that 4. The row order therefore matters.
    p.SetStartPos(20);
    p.SetEndPos(500);
    Load();
    for (const auto& c : kForwardCases) {
        SCOPED_TRACE(c.what);
        ClearCalls();
        c.write(p);
        EXPECT_EQ(Calls(), Lines{c.call});
        EXPECT_TRUE(c.stored(p));
    }
    // An empty name travels as an empty text, not as null.
    ClearCalls();
    p.SetInputName("");
    EXPECT_EQ(Calls(), Lines{"DmSetInputName []"});
}

TEST_F(Control, RefusedWritesRaiseTheModuleCodeAndKeepTheOldValue) {
    // These start values differ from the 100 and 700 the table writes; otherwise the check that
    // the new value was not stored could not tell the two apart.
    p.SetStartPos(20);
    p.SetEndPos(500);
    Load();
    for (const auto& c : kForwardCases) {
        SCOPED_TRACE(c.what);
        // "DmSetLimits 100 500" becomes "DmSetLimits", the word the script's refuse instruction
        // needs.
        const std::string exportName = c.call.substr(0, c.call.find(' '));
        Script({"refuse " + exportName + " 2"});
        EXPECT_EQ(CodeOf([&] { c.write(p); }), 2);
        EXPECT_FALSE(c.stored(p));
        EXPECT_EQ(p.LastModuleError(), 2);
    }
}

// Whatever the module reports is raised: 0 too, and -1 as 255 with the
// full value kept.
TEST_F(Control, RefusedWriteRaisesEveryCode) {
    struct Case {
        const char* code;
        int raised;
        int lastModuleError;
        std::string message;
    };
    // The value 255 is the low byte of -1. Note that 0 raises too, with the text "No error"; a
    // refused DmOpen, DmInitStream or DmPlay is treated differently and raises only above 0.
    const Case cases[] = {{"0", 0, 0, "No error"},
                          {"2", 2, 2, "Incorrect decoder mode"},
                          {"-1", 255, -1, "Unknown decoder error 255"}};
    Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Script({std::string("refuse DmSetPriority ") + c.code});
        try {
            p.SetPriority(9);
            ADD_FAILURE() << "accepted";
        } catch (const TVxaException& e) {
            EXPECT_EQ(e.ErrorCode(), c.raised);
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(p.LastModuleError(), c.lastModuleError);
        // The module is asked before the value is stored, so the refused 9 leaves the default in
        // place.
        EXPECT_EQ(p.Priority(), 0);
    }
}

TEST_F(Control, StagesResendTheStoredValuesInOrder) {
    // Set before the load, these values cause no calls of their own; each one must turn up later
    // in the stage that needs it.
    p.SetInputMode(imFile);
    p.SetInputName("in.wav");
    p.SetOutputMode(omFile);
    p.SetOutputName("out.wav");
    p.SetPriority(1);
    p.SetOutputDevNum(-1);
    p.SetStartPos(1000);
    p.SetEndPos(3000);
    Load();

    p.Open();
    // Modes, names and priority all go out before DmOpen. The device number waits for InitStream
    // and the limits for Play.
    EXPECT_EQ(Calls(), (Lines{"DmSetInputMode 0", "DmSetInputName [in.wav]", "DmSetOutputMode 1",
                              "DmSetOutputName [out.wav]", "DmSetPriority 1", "DmOpen"}));
    ClearCalls();
    p.InitStream();
    EXPECT_EQ(Calls(), (Lines{"DmSetDevNum -1", "DmInitStream"}));
    ClearCalls();
    Script({"canSetVolume 1 1", "volume 0x40003000"});
    p.Play();
    // The limits are expected twice in a row, each time as the full pair. After DmPlay the volume
    // is read and written back whole, with both 16-bit halves unchanged.
    EXPECT_EQ(Calls(), (Lines{"DmSetLimits 1000 3000", "DmSetLimits 1000 3000", "DmSetWindow " + Hex(p.WindowHandle()),
                              "DmUseOutCB 0", "DmPlay", "DmCanSetVolume 0", "DmGetVolume",
                              "DmSetVolume 0x40003000"}));
    // Reading the mode is not free of effects here: the first reading reports the end, the next
    // one already says opened. A caller that polls must act on pmEnded the first time it sees it.
    EXPECT_EQ(p.GetPlayerMode(), pmEnded);
    EXPECT_EQ(p.GetPlayerMode(), pmOpened);
}

// After DmPlay: the volume is written back only when it can be set, and
// a refused volume query counts like a refused stage.
TEST_F(Control, PlayVolumeWriteBack) {
    struct Case {
        std::vector<std::string> script;
        int raised;
        Lines afterPlay;
    };
    // The two numbers after canSetVolume are the query's own answer and the flag it reports. A
    // query answered with 0 leads to DmLastError, which raises only when the code is above 0:
    // nothing in the second row, 6 in the third. A refused DmGetVolume raises even code 0, and no
    // DmSetVolume follows.
    const Case cases[] = {
        {{"canSetVolume 1 0"}, -1, {"DmCanSetVolume 0"}},
        {{"canSetVolume 0 1"}, -1, {"DmCanSetVolume 0", "DmLastError"}},
        {{"refuse DmCanSetVolume 6"}, 6, {"DmCanSetVolume 0", "DmLastError"}},
        {{"canSetVolume 1 1", "volume 0xffff0001"}, -1, {"DmCanSetVolume 0", "DmGetVolume", "DmSetVolume 0xffff0001"}},
        {{"canSetVolume 1 1", "refuse DmGetVolume 0"}, 0, {"DmCanSetVolume 0", "DmGetVolume", "DmLastError"}},
    };
    Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.front());
        Script(c.script);
        ClearCalls();
        EXPECT_EQ(CodeOf([&] { p.Play(); }), c.raised);
        Lines calls = Calls();
        // The calls before DmPlay are the same preparation for each row, so the comparison starts
        // right after it.
        const auto play = std::find(calls.begin(), calls.end(), "DmPlay");
        // The test must stop if DmPlay is absent, because play + 1 would then step beyond the end
        // of the list.
        ASSERT_NE(play, calls.end());
        EXPECT_EQ(Lines(play + 1, calls.end()), c.afterPlay);
    }
}

TEST_F(Control, RefusedStagesRaiseOnlyCodesAboveZero) {
    struct Stage {
        const char* exportName;
        std::function<void(TVxPlayer&)> run;
    };
    const Stage stages[] = {{"DmOpen", [](TVxPlayer& p) { p.Open(); }},
                            {"DmInitStream", [](TVxPlayer& p) { p.InitStream(); }},
                            {"DmPlay", [](TVxPlayer& p) { p.Play(); }}};
    Load();
    for (const auto& s : stages) {
        SCOPED_TRACE(s.exportName);
        // Code 0 with a refused stage means that no exception reaches the caller, who can learn of
        // the refusal only in other ways; LastModuleError is 0 as well.
        Script({std::string("refuse ") + s.exportName + " 0"});
        ClearCalls();
        EXPECT_EQ(CodeOf([&] { s.run(p); }), -1);
        EXPECT_EQ(p.LastModuleError(), 0);
        EXPECT_EQ(Calls().back(), "DmLastError");  // a refused DmPlay ends Play

        Script({std::string("refuse ") + s.exportName + " 5"});
        EXPECT_EQ(CodeOf([&] { s.run(p); }), 5);
        EXPECT_EQ(p.LastModuleError(), 5);
    }
}

TEST_F(Control, OpenEndsAtARefusedNameButNotAtARefusedPriority) {
    Load();
    // SetPriority would raise this refusal, but Open passes over it and still reaches DmOpen.
    Script({"refuse DmSetPriority 1"});
    p.Open();
    EXPECT_EQ(Calls().back(), "DmOpen");

    // A new script takes the place of the previous one, so the priority is accepted again. The
    // refused name raises its code and keeps DmOpen from being called.
    Script({"refuse DmSetInputName 5"});
    ClearCalls();
    EXPECT_EQ(CodeOf([&] { p.Open(); }), 5);
    EXPECT_EQ(CountOf("DmOpen"), 0u);
}

TEST_F(Control, OperationsWithoutAModuleRaiseNotInitialized) {
    // These operations have no meaningful answer without a module and raise code 11. Version and
    // the text queries below answer with fixed fall-back values instead.
    const std::function<void()> operations[] = {
        [&] { p.Open(); },
        [&] { p.InitStream(); },
        [&] { p.Play(); },
        [&] { p.GetPlayerMode(); },
        [&] { p.GetVolume(); },
        [&] {
            bool flag = false;
            p.CanSetVolume(flag);
        },
        [&] { p.HasEqualizer(); },
        [&] { p.ReadModuleLastError(); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        EXPECT_EQ(CodeOf(operations[i]), 11) << "operation " << i;
    }
    EXPECT_EQ(p.Version(), -1);
    EXPECT_EQ(p.ModuleName(), "(Module not initialized)");
    EXPECT_EQ(p.About(), "(Module not initialized)");
    EXPECT_EQ(p.Extensions(), "");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Control, TextQueriesAndTheirFallBacks) {
    Load();
    EXPECT_EQ(p.ModuleName(), "Scripted");
    // The text is fetched in two calls: a null buffer with size 0 asks for the length, then a
    // buffer is passed. "Scripted" has 8 characters, and the 9 includes the closing zero byte.
    EXPECT_EQ(Calls(), (Lines{"DmGetName null 0", "DmGetName set 9"}));
    EXPECT_EQ(p.About(), "Scripted test module");
    EXPECT_EQ(p.Extensions(), "*.tst");

    // A loaded module that refuses to answer gives other texts than no module at all, so the two
    // states can be told apart.
    Script({"refuse DmGetName 0", "refuse DmGetAbout 0", "refuse DmGetExts 0"});
    EXPECT_EQ(p.ModuleName(), "Unknown module");
    EXPECT_EQ(p.About(), "Unknown module ... ");
    EXPECT_EQ(p.Extensions(), "");
}

TEST_F(Control, GetVolumeKeepsBothHalvesAndFallsBackOffTheDevice) {
    Load();
    Script({"volume 0x40003000"});
    // Only the low 16 bits are returned: 0x40003000 gives 0x3000.
    EXPECT_EQ(p.GetVolume(), 0x3000);

    Script({"refuse DmGetVolume 6"});
    // With file output a refused volume query is answered with 0; with omMMSystem the same refusal
    // raises its code.
    p.SetOutputMode(omFile);
    EXPECT_EQ(p.GetVolume(), 0);
    p.SetOutputMode(omMMSystem);
    EXPECT_EQ(CodeOf([&] { p.GetVolume(); }), 6);
}

TEST_F(Control, EqualizerIsAskedForOnlyWhenTheModuleHasOne) {
    Load();
    // The write ends quietly after the query: no DmUseEQ, no exception, and the property stays
    // false.
    p.SetUseEqualizer(true);  // no equalizer: nothing to switch
    EXPECT_EQ(Calls(), Lines{"DmHasEQ 0"});
    EXPECT_FALSE(p.UseEqualizer());

    Script({"hasEQ 1", "refuse DmUseEQ 1"});
    EXPECT_TRUE(p.HasEqualizer());
    // When there is an equalizer but switching it fails, the module's code is raised and the old
    // setting is kept.
    EXPECT_EQ(CodeOf([&] { p.SetUseEqualizer(true); }), 1);
    EXPECT_FALSE(p.UseEqualizer());

    Script({"hasEQ 1"});
    ClearCalls();
    p.SetUseEqualizer(true);
    // DmHasEQ is asked again although HasEqualizer was called before, so the answer is not
    // remembered between calls.
    EXPECT_EQ(Calls(), (Lines{"DmHasEQ 0", "DmUseEQ 1"}));
    EXPECT_TRUE(p.UseEqualizer());
}

// What a failing playback left behind, read once after the end.
TEST_F(Control, ReadModuleLastErrorTakesThePlaybackError) {
    Load();
    // With the volume reported as not settable, Play makes no volume calls after the query. The
    // scripted error does not make Play raise; it is picked up after the end.
    Script({"canSetVolume 1 0", "playbackError 6"});
    p.Play();
    EXPECT_EQ(p.GetPlayerMode(), pmEnded);
    EXPECT_EQ(p.ReadModuleLastError(), 6);
    EXPECT_EQ(p.LastModuleError(), 6);
    // Reading takes the error away from the module, so a second reading finds 0. Code that needs
    // the value later must keep it.
    EXPECT_EQ(p.ReadModuleLastError(), 0);
}

}  // namespace

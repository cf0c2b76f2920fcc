// Loading and unloading a module: the calls LoadModule makes, the libraries
// it refuses, and that a library is loaded and freed exactly once.
#include <memory>

#include "scripted_module_fixture.h"
#include "vx_player.h"

using player::TCollection;
using player::TVxaException;
using player::TVxPlayer;
using player_testing::Hex;
using player_testing::ScriptedModulePath;
using player_testing::ScriptedModuleWithoutEqPath;
using Binding = player_testing::ScriptedModuleTest;

using Lines = std::vector<std::string>;

namespace {

// The stored input name and priority must stay out of the call list: LoadModule creates the
// instance and registers callbacks, and sending properties is left to Open, InitStream and Play.
TEST_F(Binding, LoadCreatesTheInstanceAndHandsOverTheCallbacksOnly) {
    TVxPlayer p;
    p.SetPathToDLL(ScriptedModulePath());
    p.SetInputName("stored.wav");  // stored values wait for the stage calls
    p.SetPriority(2);
    p.LoadModule();

    // The player hands over its own address as the user pointer, which is how a plain callback
    // function finds the player it belongs to. The recorded lines show two output functions and
    // five input functions as set, each group followed by that address.
    const std::string self = Hex(static_cast<void*>(&p));
    EXPECT_EQ(Calls(), (Lines{"<load>", "DmInitModule", "DmSetOutCB set set " + self,
                              "DmSetInCB set set set set set " + self}));
    EXPECT_TRUE(p.Initialized());
    EXPECT_NE(p.ModuleHandle(), nullptr);
    EXPECT_EQ(p.Version(), 77);
}

// Every failed load raises, holds nothing afterwards and tells why.
TEST_F(Binding, FailedLoadsRaiseAndReleaseTheLibrary) {
    // The script holds the scripted module's instructions for the row, calls is the complete log
    // the failed load may leave, and reason is a text that LoadFailureReason must contain.
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> script;
        int code;
        Lines calls;
        const char* reason;
    };
    // Code 10 covers a library that cannot be used at all, code 11 a library whose DmInitModule
    // refuses. In the refused case no DmDeInitModule is expected, because no instance came into
    // being.
    const Case cases[] = {
        {"no such file", ScriptedModulePath() + ".missing", {}, 10, {}, "missing"},
        {"no DmEQ, never called", ScriptedModuleWithoutEqPath(), {}, 10, {"<load>", "<unload>"}, "DmEQ"},
        {"no instance", ScriptedModulePath(), {"refuse DmInitModule 0"}, 11,
         {"<load>", "DmInitModule", "<unload>"}, "DmInitModule"},
        {"empty path", "", {}, 10, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script(c.script);
        ClearCalls();
        TVxPlayer p;
        p.SetPathToDLL(c.path);
        try {
            p.SetInitialized(true);
            ADD_FAILURE() << "loaded";
        } catch (const TVxaException& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_STREQ(e.what(), c.code == 10 ? "Failed to load or initialize decoder module"
                                                : "Module not initialized");
        }
        EXPECT_FALSE(p.Initialized());
        EXPECT_EQ(p.ModuleHandle(), nullptr);
        // The player is still alive here, so an "<unload>" in the log comes from the failed load
        // itself and not from the destructor.
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_NE(p.LoadFailureReason().find(c.reason), std::string::npos) << p.LoadFailureReason();
    }
}

TEST_F(Binding, LoadsOnceAndFreesOnce) {
    TVxPlayer p;
    p.SetPathToDLL(ScriptedModulePath());
    p.SetInitialized(false);  // nothing loaded: nothing happens
    p.SetInitialized(true);
    // SetInitialized(true) on a loaded player changes nothing, unlike a second LoadModule, which
    // replaces the module.
    p.SetInitialized(true);
    EXPECT_EQ(CountOf("<load>"), 1u);
    EXPECT_EQ(CountOf("DmInitModule"), 1u);

    p.UnloadModule();
    p.UnloadModule();
    p.SetInitialized(false);
    EXPECT_FALSE(p.Initialized());
    EXPECT_EQ(CountOf("DmDeInitModule"), 1u);
    EXPECT_EQ(CountOf("<unload>"), 1u);
    EXPECT_EQ(Calls().back(), "<unload>");
}

// A direct LoadModule on a loaded player must not leak the first instance.
TEST_F(Binding, LoadingAgainReplacesTheLoadedModule) {
    TVxPlayer p;
    p.SetPathToDLL(ScriptedModulePath());
    p.LoadModule();
    ClearCalls();
    p.LoadModule();
    const Lines calls = Calls();
    // The guard must stop the test here, since begin() + 4 on a shorter log would run past its
    // end.
    ASSERT_GE(calls.size(), 4u);
    // The old instance is closed and its library freed before the new load starts. Only the first
    // four calls are compared; the callback handover comes after them.
    EXPECT_EQ((Lines{calls.begin(), calls.begin() + 4}), (Lines{"DmDeInitModule", "<unload>", "<load>", "DmInitModule"}));
    EXPECT_TRUE(p.Initialized());
}

TEST_F(Binding, DestructionUnloads) {
    {
        TVxPlayer p;
        p.SetPathToDLL(ScriptedModulePath());
        p.LoadModule();
    }
    EXPECT_EQ(CountOf("DmDeInitModule"), 1u);
    EXPECT_EQ(CountOf("<unload>"), 1u);

    ClearCalls();
    {
        TCollection owner;
        // Passing the collection makes it the owner, so the test has no delete of its own.
        auto* p = new TVxPlayer(&owner);
        EXPECT_EQ(owner.Count(), 1u);
        p->SetPathToDLL(ScriptedModulePath());
        p->LoadModule();
    }  // the collection destroys its player
    EXPECT_EQ(Calls().back(), "<unload>");
    EXPECT_EQ(CountOf("DmDeInitModule"), 1u);
}

}  // namespace

// The seven callback functions and the events behind them: start values of
// Success, which event fires, what travels back to the module, and the
// output tap choice sent at Play.
#include <cstring>
#include <functional>
#include <stdexcept>

#include "module_callbacks.h"
#include "scripted_module_fixture.h"
#include "vx_player.h"

using player::ModuleCallbacks;
using player::TVxaException;
using player::TVxPlayer;
using player_testing::ScriptedModulePath;

using Lines = std::vector<std::string>;

namespace {

// Assigns every event with a handler that records its name and leaves all
// values, Success included, as it finds them.
void AssignIdleHandlers(TVxPlayer& p, std::vector<std::string>& fired) {
    // The handlers hold the vector by reference, so it must stay alive for as long as the player
    // can still fire an event.
    p.OnOutputInit = [&](TVxPlayer&, bool&) { fired.push_back("OutputInit"); };
    p.OnOutputDone = [&](TVxPlayer&, bool&) { fired.push_back("OutputDone"); };
    p.OnOutput = [&](TVxPlayer&, void*, int32_t, int32_t, int32_t, int32_t, bool&) { fired.push_back("Output"); };
    p.OnInputOpen = [&](TVxPlayer&, int32_t&, bool&, bool&) { fired.push_back("InputOpen"); };
    p.OnInputClose = [&](TVxPlayer&, int32_t, bool&) { fired.push_back("InputClose"); };
    p.OnInputGetSize = [&](TVxPlayer&, int32_t, int32_t&, bool&) { fired.push_back("InputGetSize"); };
    p.OnInputSeek = [&](TVxPlayer&, int32_t, int32_t&, int32_t, bool&) { fired.push_back("InputSeek"); };
    p.OnInputRead = [&](TVxPlayer&, int32_t, void*, int32_t, int32_t&, bool&) { fired.push_back("InputRead"); };
}

// Each function called as a module calls it; the answer of an assigned
// handler that leaves Success alone, and of a missing handler.
TEST(CallbackFunctions, SuccessStartValues) {
    // The call gets the player as its argument, so one row can run against a player with handlers
    // and against one without.
    struct Case {
        const char* event;
        std::function<DmBool(TVxPlayer*)> call;
        DmBool withIdleHandler;
    };
    int32_t value = 0;
    DmBool flag = 0;
    char buffer[4];
    // Output, OutputInit, OutputDone and InputClose start with Success true, so a handler that
    // ignores it accepts. InputOpen, InputGetSize, InputSeek and InputRead start with false, so
    // their handlers must claim success themselves. The output functions take the player last, the
    // input functions take it first.
    const Case cases[] = {
        {"Output", [&](TVxPlayer* p) { return ModuleCallbacks::OutputDataProc(buffer, 16, 2, 44100, 4, p); }, 1},
        {"OutputInit", [&](TVxPlayer* p) { return ModuleCallbacks::OutputActionProc(1, p); }, 1},
        {"OutputDone", [&](TVxPlayer* p) { return ModuleCallbacks::OutputActionProc(0, p); }, 1},
        {"InputClose", [&](TVxPlayer* p) { return ModuleCallbacks::InputCloseProc(p, 7); }, 1},
        {"InputOpen", [&](TVxPlayer* p) { return ModuleCallbacks::InputOpenProc(p, &value, &flag); }, 0},
        {"InputGetSize", [&](TVxPlayer* p) { return ModuleCallbacks::InputGetSizeProc(p, 7, &value); }, 0},
        {"InputSeek", [&](TVxPlayer* p) { return ModuleCallbacks::InputSeekProc(p, 7, &value, 0); }, 0},
        {"InputRead", [&](TVxPlayer* p) { return ModuleCallbacks::InputReadProc(p, 7, buffer, 4, &value); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        TVxPlayer unassigned;
        // Without a handler the answer is 0 for every row, even for the events whose Success would
        // start as true.
        EXPECT_EQ(c.call(&unassigned), 0);

        TVxPlayer assigned;
        std::vector<std::string> fired;
        AssignIdleHandlers(assigned, fired);
        EXPECT_EQ(c.call(&assigned), c.withIdleHandler);
        EXPECT_EQ(fired, Lines{c.event});
    }
}

// Only the low byte of Init counts.
TEST(CallbackFunctions, OutputActionLowByteChoosesTheEvent) {
    // 0x100 is not zero, but its low byte is 00 and it means the end of output; 0x201 has low byte
    // 01 and means the start. Testing the whole argument for zero would turn 0x100 into a start.
    // Any low byte other than 0 will do, as 0xFF shows.
    const std::pair<DmBoolArg, const char*> cases[] = {
        {0, "OutputDone"}, {0x100, "OutputDone"}, {0x7FFFFF00, "OutputDone"},
        {1, "OutputInit"}, {0x201, "OutputInit"}, {0xFF, "OutputInit"}};
    for (const auto& [init, event] : cases) {
        TVxPlayer p;
        std::vector<std::string> fired;
        AssignIdleHandlers(p, fired);
        ModuleCallbacks::OutputActionProc(init, &p);
        EXPECT_EQ(fired, Lines{event}) << std::hex << init;
    }
}

// A handler writes straight into the module's variables, and its Success
// is the answer.
TEST(CallbackFunctions, InOutValuesTravelBack) {
    TVxPlayer p;
    p.OnInputRead = [](TVxPlayer& sender, int32_t userData, void* buffer, int32_t toRead, int32_t& read,
                       bool& success) {
        EXPECT_EQ(userData, 5);
        std::memset(buffer, 'r', static_cast<std::size_t>(toRead));
        read = toRead;
        // The sender is the player whose address went in as the first argument, so the name set
        // below is found and Success becomes true.
        success = sender.InputName() == "reader";
    };
    p.SetInputName("reader");
    char buffer[3] = {};
    // The start value of -1 makes sure that the 3 checked later was written by the handler.
    int32_t read = -1;
    EXPECT_EQ(ModuleCallbacks::InputReadProc(&p, 5, buffer, 3, &read), 1);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(std::string(buffer, 3), "rrr");
}

// Nothing may unwind into the module: a throwing handler answers False.
TEST(CallbackFunctions, ThrowingHandlerAnswersFalse) {
    TVxPlayer p;
    p.OnOutputInit = [](TVxPlayer&, bool& success) {
        // Success is already true when the exception leaves the handler, so the answer 0 shows
        // that the exception outweighs what the handler had set.
        success = true;
        throw std::runtime_error("handler failed");
    };
    EXPECT_EQ(ModuleCallbacks::OutputActionProc(1, &p), 0);
    // A null player is answered with False as well, without any event.
    EXPECT_EQ(ModuleCallbacks::OutputActionProc(1, nullptr), 0);
}

class Bridges : public player_testing::ScriptedModuleTest {
protected:
    // Modes set before this call are only stored and reach the module at the stage calls. Clearing
    // the log drops the load's own calls, so a test can index from the first stage call.
    void Load() {
        p.SetPathToDLL(ScriptedModulePath());
        p.LoadModule();
        ClearCalls();
    }
    // As a member of the derived fixture, the player is destroyed before the ScriptedModuleTest
    // part, so its unloading still finds that part alive.
    TVxPlayer p;
};

// With no handler the open callback answers 0, the module gives up its DmOpen, and the player
// turns that into an exception with errInput. The logged numbers are the answer, the user data and
// the can-seek flag.
TEST_F(Bridges, CallbackInputWithoutOpenHandlerFailsTheOpen) {
    p.SetInputMode(imCallback);
    Load();
    try {
        p.Open();
        ADD_FAILURE() << "opened";
    } catch (const TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errInput);
    }
    EXPECT_EQ(CountOf("cb InputOpen 0 0 0"), 1u);
}

TEST_F(Bridges, UserDataSetAtOpenReachesEveryLaterInputEvent) {
    std::vector<int32_t> seen;
    p.OnInputOpen = [](TVxPlayer&, int32_t& userData, bool& canSetPos, bool& success) {
        // The module keeps this number and passes it back with each later input call; the player's
        // handlers see it as their userData argument.
        userData = 42;
        canSetPos = true;
        success = true;
    };
    p.OnInputGetSize = [&](TVxPlayer&, int32_t userData, int32_t& size, bool& success) {
        seen.push_back(userData);
        size = 1234;
        success = true;
    };
    p.OnInputSeek = [&](TVxPlayer&, int32_t userData, int32_t& newPos, int32_t, bool& success) {
        seen.push_back(userData);
        newPos = 44;
        success = true;
    };
    p.OnInputRead = [&](TVxPlayer&, int32_t userData, void*, int32_t toRead, int32_t& read, bool& success) {
        seen.push_back(userData);
        read = toRead;
        success = true;
    };
    p.OnInputClose = [&](TVxPlayer&, int32_t userData, bool&) { seen.push_back(userData); };
    p.SetInputMode(imCallback);
    Load();
    p.Open();
    p.InitStream();
    // Unloading has to happen inside the test body. The close handler writes to the local vector,
    // which would be gone if the unload were left to the fixture's destructor.
    p.UnloadModule();  // the module closes its input

    // One entry each for size, seek, read and close; the counts below show that each callback ran
    // exactly once.
    EXPECT_EQ(seen, (std::vector<int32_t>{42, 42, 42, 42}));
    EXPECT_EQ(Calls()[0], "DmSetInputMode 1");
    EXPECT_EQ(CountOf("cb InputOpen 1 42 1"), 1u);
    EXPECT_EQ(CountOf("cb InputGetSize 1 1234"), 1u);
    EXPECT_EQ(CountOf("cb InputSeek 1 44"), 1u);
    EXPECT_EQ(CountOf("cb InputRead 1 4"), 1u);
    EXPECT_EQ(CountOf("cb InputClose 1"), 1u);
}

// DmUseOutCB is True exactly when all three output events are assigned.
TEST_F(Bridges, OutputTapNeedsAllThreeOutputEvents) {
    struct Case {
        bool output, init, done;
        const char* sent;
    };
    const Case cases[] = {{false, false, false, "DmUseOutCB 0"}, {true, true, false, "DmUseOutCB 0"},
                          {true, false, true, "DmUseOutCB 0"},   {false, true, true, "DmUseOutCB 0"},
                          {true, true, true, "DmUseOutCB 1"}};
    Load();
    for (const auto& c : cases) {
        // One player and one loaded module serve all rows, so the handlers of the previous row
        // must be removed first or they would count for this one.
        p.OnOutput = nullptr;
        p.OnOutputInit = nullptr;
        p.OnOutputDone = nullptr;
        if (c.output) p.OnOutput = [](TVxPlayer&, void*, int32_t, int32_t, int32_t, int32_t, bool&) {};
        if (c.init) p.OnOutputInit = [](TVxPlayer&, bool&) {};
        if (c.done) p.OnOutputDone = [](TVxPlayer&, bool&) {};
        ClearCalls();
        // Play looks at the handlers anew each time, so assigning or removing one between two
        // calls changes what the next call sends.
        p.Play();
        EXPECT_EQ(CountOf(c.sent), 1u) << c.output << c.init << c.done;
    }
}

// Through the module: a start notice whose low byte is 0 ends the output.
TEST_F(Bridges, CallbackOutputThroughTheModule) {
    std::vector<std::string> fired;
    AssignIdleHandlers(p, fired);
    int32_t bytes = 0;
    // This replaces the idle Output handler but still records its name, so the order of the three
    // events can be checked together with the format values.
    p.OnOutput = [&](TVxPlayer& sender, void*, int32_t bits, int32_t channels, int32_t rate, int32_t size,
                     bool&) {
        EXPECT_EQ(&sender, &p);
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(rate, 44100);
        bytes += size;
        fired.push_back("Output");
    };
    p.SetOutputMode(omCallback);
    Load();
    // 0x301 is 769 with low byte 01 and fires OutputInit; 0x200 is 512 with low byte 00 and fires
    // OutputDone. The module logs both in decimal, as the last checks show.
    Script({"actions 0x301 0x200"});
    p.Play();
    EXPECT_EQ(fired, (Lines{"OutputInit", "Output", "OutputDone"}));
    // A frame of 16 bits and 2 channels takes 4 bytes, so the single data call carries 2 frames.
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(CountOf("cb OutputAction 769 1"), 1u);
    EXPECT_EQ(CountOf("cb OutputData 1"), 1u);
    EXPECT_EQ(CountOf("cb OutputAction 512 1"), 1u);
}

}  // namespace

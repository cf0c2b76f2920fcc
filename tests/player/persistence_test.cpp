// Saving and restoring the persisted properties as name=value lines.
#include <stdexcept>

#include "player_persistence.h"
#include "scripted_module_fixture.h"

using player::RestorePlayerProperties;
using player::SavePlayerProperties;
using player::TVxPlayer;

namespace {

// Fills a player with values that strain the text form (line breaks, a backslash and an equals
// sign in a name, negative numbers, the largest 32-bit integer) and checks that saving, restoring
// and saving again yields the same text. Malformed lines are tried one at a time, comparing the
// saved text from before and after the failed restore. The last test restores into a player with a
// loaded scripted module and judges by that module's call log.
void Configure(TVxPlayer& p) {
    p.SetInputMode(imCallback);
    p.SetInputName("C:\\music\\a=b.wav\nsecond line\r");
    p.SetOutputMode(omDirectSound);
    p.SetOutputName("");
    p.SetPathToDLL("/opt/modules/riffdec.dmod");
    p.SetStartPos(-1);
    p.SetEndPos(2147483647);
    p.SetPriority(-15);
    p.SetBuffersCount(3);
    p.SetBufferSize(8196);
    p.SetOutputDevNum(-1);
    p.SetUseEqualizer(true);
}

TEST(Persistence, RoundTrip) {
    TVxPlayer original;
    Configure(original);
    original.OnOutputInit = [](TVxPlayer&, bool&) {};
    const std::string text = SavePlayerProperties(original);
    EXPECT_NE(text.find("InputMode=imCallback\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UseEqualizer=True\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ModuleName=(Module not initialized)\n"), std::string::npos) << text;
    // A handler is set above so that this check means something: an event left unset could be
    // missing merely for being empty.
    EXPECT_EQ(text.find("OnOutput"), std::string::npos) << "events are not persisted";

    TVxPlayer restored;
    RestorePlayerProperties(restored, text);
    // One comparison covers each property in the text; the getters below catch a value that both
    // saves would lose alike.
    EXPECT_EQ(SavePlayerProperties(restored), text);
    EXPECT_EQ(restored.InputName(), original.InputName());
    EXPECT_EQ(restored.OutputMode(), omDirectSound);
    EXPECT_EQ(restored.StartPos(), -1);
    EXPECT_EQ(restored.BufferSize(), 8196);
    EXPECT_TRUE(restored.UseEqualizer());
    // The text carries a module path, but restoring it must not load the module.
    EXPECT_FALSE(restored.Initialized());
}

// Bad text names its line and writes nothing, not even the good lines
// before it.
TEST(Persistence, MalformedTextChangesNothing) {
    // 2147483648 is one more than a signed 32-bit integer holds, and "trailing\\" ends in a single
    // backslash with nothing after it to escape.
    const char* bad[] = {"Priority=high", "Priority=2147483648", "Colour=red", "InputMode=imNone",
                         "UseEqualizer=yes", "InputName=trailing\\", "InputName=bad\\q", "no equals sign"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        TVxPlayer p;
        const std::string before = SavePlayerProperties(p);
        try {
            RestorePlayerProperties(p, std::string("BufferSize=1\r\n\n") + line + "\n");
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
        }
        EXPECT_EQ(SavePlayerProperties(p), before);
    }
}

using PersistenceWithModule = player_testing::ScriptedModuleTest;

// Restoring into a loaded player writes through the setters, so the module
// receives the values.
TEST_F(PersistenceWithModule, RestoreForwardsToALoadedModule) {
    TVxPlayer p;
    p.SetPathToDLL(player_testing::ScriptedModulePath());
    p.LoadModule();
    // Loading has already written to the log; clearing it leaves just the calls made by the
    // restore.
    ClearCalls();
    RestorePlayerProperties(p, "StartPos=100\nOutputName=x.wav\n");
    // Both limits travel in one call, so setting StartPos alone also sends the end position, still
    // 0.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"DmSetLimits 100 0", "DmSetOutputName [x.wav]"}));
}

}  // namespace

// ScrInstall against a recording unzip library: the record it hands over,
// which calls it makes, and its result codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer_fixture.h"
#include "last_error.h"
#include "module_api.h"
#include "record_log.h"

namespace osmsetup_test {
namespace {

// Expects every key of expected in call, with the value given.
void ExpectFields(const RecordedCall& call, const RecordedCall& expected, const std::string& context) {
    // Only the expected keys are looked up, so a call may carry more fields than the test names. A
    // missing key ends this helper, not the test that called it.
    for (const auto& [key, value] : expected) {
        const auto found = call.find(key);
        ASSERT_NE(found, call.end()) << context << ": no field " << key;
        EXPECT_EQ(found->second, value) << context << ": field " << key;
    }
}

// The fields every call carries, whatever the game.
const RecordedCall kFixedFields {
    {"4", "0"},       {"8", "172"},          {"12-47", "zero"},  {"48", "-1"},
    {"52-59", "zero"}, {"60", "-1"},          {"76-103", "zero"}, {"104", "15"},
    {"112-143", "zero"}, {"144", "7"},        {"list+4-71", "zero"}, {"list+76-143", "zero"},
};

// Puts the recording library where the installer looks for the unzip library. The archive only has
// to exist as a file, since the recorder logs its path and never opens it.
class ScrInstallRecorded : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        PutUnzipLibrary(RECORDING_UNZDLL, source);
        WriteFile(archive, "not read by the recorder");
    }
};

TEST_F(ScrInstallRecorded, HandsOneRecordWithEveryFieldToBothGames) {
    // The recorder leaves a nonzero pass-through value as the last error, and ScrInstall returns
    // that, so the same number comes back.
    EXPECT_EQ(Install(source.c_str(), firstGame.c_str(), secondGame.c_str(), 0x5EED), 0x5EEDu);

    const RecordLog log = ReadRecordLog(source);
    ASSERT_EQ(log.calls.size(), 2u);
    // The log holds decimal text, so 0x5EED is looked up as "24301".
    const std::string passThrough = std::to_string(0x5EED);
    const RecordedCall first {{"0", passThrough},        {"64", "1"},
                              {"68", archive},           {"108", firstGame},
                              {"list+0", "thief1\\convict.osm"}, {"list+72", "null"}};
    const RecordedCall second {{"0", passThrough},        {"64", "2"},
                               {"68", archive},           {"108", secondGame},
                               {"list+0", "thief2\\convict.osm"}, {"list+72", "thief2\\gen.osm"}};
    // The first game asks for one file and leaves the second list entry null; the second game asks
    // for two and fills both. The fixed fields must be the same in both calls.
    ExpectFields(log.calls[0], kFixedFields, "first call");
    ExpectFields(log.calls[0], first, "first call");
    ExpectFields(log.calls[1], kFixedFields, "second call");
    ExpectFields(log.calls[1], second, "second call");
    // One record and one list serve both calls.
    EXPECT_EQ(log.calls[0].at("record"), log.calls[1].at("record"));
    // Equal addresses also mean that the second call's values were written over the first's, which
    // is why the recorder has to log the contents during each call.
    EXPECT_EQ(log.calls[0].at("72"), log.calls[1].at("72"));
}

TEST_F(ScrInstallRecorded, CallsOnlyForGamesWithADirectory) {
    const std::string file = root.File("a file");
    WriteFile(file, "");
    const std::string missing = root.File("missing");
    struct Case {
        const char* first;
        const char* second;
        std::vector<RecordedCall> calls;  // the fields that tell the calls apart
    };
    const RecordedCall firstCall {{"64", "1"}, {"108", firstGame}, {"list+0", "thief1\\convict.osm"}};
    const RecordedCall secondCall {{"64", "2"},
                                   {"108", secondGame},
                                   {"list+0", "thief2\\convict.osm"},
                                   {"list+72", "thief2\\gen.osm"}};
    // A null, empty or missing directory, or a path that is a regular file, gets no call, and the
    // result is still 0. The other game is served as usual: a missing first folder with a valid
    // second one gives exactly one call.
    const Case cases[] = {
        {nullptr, secondGame.c_str(), {secondCall}},
        {firstGame.c_str(), nullptr, {{{"64", "1"}, {"list+72", "null"}}}},
        {missing.c_str(), secondGame.c_str(), {secondCall}},
        {file.c_str(), nullptr, {}},
        {"", missing.c_str(), {}},
        {nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        const std::string context = std::string(c.first ? c.first : "null") + " / " + (c.second ? c.second : "null");
        // The recorder appends to its log, so calls from the case before would be counted again
        // without this.
        std::filesystem::remove(source + "/UnzDll.log");
        EXPECT_EQ(Install(source.c_str(), c.first, c.second), 0u) << context;
        const RecordLog log = ReadRecordLog(source);
        // The library is loaded even when neither game has a directory and no call follows.
        EXPECT_TRUE(log.loaded) << context;
        ASSERT_EQ(log.calls.size(), c.calls.size()) << context;
        for (size_t i = 0; i < c.calls.size(); ++i) ExpectFields(log.calls[i], c.calls[i], context);
    }
}

TEST_F(ScrInstallRecorded, SourceWithOrWithoutTrailingSlashGivesTheSamePaths) {
    for (const std::string& dir : {source, source + "/"}) {
        std::filesystem::remove(source + "/UnzDll.log");
        // With a null second game there is one call to look at.
        EXPECT_EQ(Install(dir.c_str(), firstGame.c_str(), nullptr), 0u) << dir;
        const RecordLog log = ReadRecordLog(source);
        ASSERT_EQ(log.calls.size(), 1u) << dir;
        // The path is compared as text, so a doubled slash before the archive name would fail
        // here.
        EXPECT_EQ(log.calls[0].at("68"), source + "/ThiefScripts.zip") << dir;
    }
}

// Result 2, and the unzip library is never loaded.
TEST_F(ScrInstallRecorded, RefusesAnUnusableSourceWithoutLoading) {
    const std::string file = root.File("a file");
    WriteFile(file, "");
    struct Case {
        const char* name;
        const char* sourceDir;
        std::string remove;  // a file taken out of the source first
        std::string makeDir;  // and put back as a directory
    };
    // The two strings prepare the source: the first names a file to remove, the second a directory
    // to create. "archive is a directory" uses the same path for both, so a folder takes the place
    // of the file.
    const Case cases[] = {
        {"null source", nullptr, "", ""},
        {"empty source", "", "", ""},
        {"missing source", "/nonexistent/source", "", ""},
        {"source is a file", file.c_str(), "", ""},
        {"archive missing", source.c_str(), archive, ""},
        {"archive is a directory", source.c_str(), archive, archive},
        {"library missing", source.c_str(), source + "/UnzDll.dll", ""},
        {"library is a directory", source.c_str(), source + "/UnzDll.dll", source + "/UnzDll.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages the source in its own way, so it is built anew each time. This also
        // removes any old log.
        std::filesystem::remove_all(source);
        std::filesystem::create_directory(source);
        PutUnzipLibrary(RECORDING_UNZDLL, source);
        WriteFile(archive, "");
        if (!c.remove.empty()) std::filesystem::remove(c.remove);
        if (!c.makeDir.empty()) std::filesystem::create_directory(c.makeDir);
        // Both game folders are valid here, so the result 2 can only come from the source.
        EXPECT_EQ(Install(c.sourceDir, firstGame.c_str(), secondGame.c_str()), 2u);
        // Loading alone would write a line to the log, so this also catches a library that was
        // loaded but not called.
        EXPECT_FALSE(ReadRecordLog(source).loaded);
    }
}

TEST_F(ScrInstallRecorded, ResultIsTheLastErrorLeftByThisCall) {
    struct Case {
        const char* name;
        uint32_t errorBefore;
        uint32_t passThrough;  // left as the last error by the recorder
        const char* firstGame;
        uint32_t result;
    };
    // With 1234 set before and a pass-through of 0, the recorder leaves the last error alone. A
    // result of 0 therefore shows that ScrInstall does not report the old value, even when no game
    // is given.
    const Case cases[] = {
        {"nothing failed", 0, 0, firstGame.c_str(), 0},
        {"unzip failed", 0, 5, firstGame.c_str(), 5},
        {"an earlier error is not this call's", 1234, 0, firstGame.c_str(), 0},
        {"no game, earlier error", 1234, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Set directly before the call, so that nothing in between can replace the value.
        platform::SetLastError(c.errorBefore);
        EXPECT_EQ(Install(source.c_str(), c.firstGame, nullptr, c.passThrough), c.result) << c.name;
    }
}

TEST_F(ScrInstallRecorded, ReportsTheLoadersNumbers) {
    struct Case {
        const char* name;
        std::string library;  // put into the source as UnzDll.dll
        bool isText;
        uint32_t result;
    };
    // The text file cannot be loaded at all and gives 193. The installer's own library does load
    // but lacks the function, which gives 127.
    const Case cases[] = {
        {"no library", "this is text, not a library", true, 193},
        {"no UnzDllExec", testing_support::BinPath("osmsetup.so"), false, 127},
    };
    for (const Case& c : cases) {
        // Both ways overwrite the file from the case before and the recorder put there by SetUp.
        if (c.isText) {
            WriteFile(source + "/UnzDll.dll", c.library);
        } else {
            PutUnzipLibrary(c.library, source);
        }
        EXPECT_EQ(Install(source.c_str(), firstGame.c_str(), secondGame.c_str()), c.result) << c.name;
        // The number has to be left as the last error as well as returned.
        EXPECT_EQ(platform::GetLastError(), c.result) << c.name;
    }
}

}  // namespace
}  // namespace osmsetup_test

// The osminstall program: its report and exit code.
#include <gtest/gtest.h>

#include <string>

#include "installer_fixture.h"
#include "run_program.h"

namespace osmsetup_test {
namespace {

// Starts each test with the unzip library and an archive that holds one script for the first game
// and two for the second. The base SetUp has to run first, because it creates the source folder
// and sets the paths used here.
class OsmInstall : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        PutUnzipLibrary(UNZDLL_LIBRARY, source);
        MakeArchive(archive, {{"thief1\\convict.osm", "first convict"}, {"thief2\\convict.osm", "second convict"},
                              {"thief2\\gen.osm", "second gen"}});
    }
};

TEST_F(OsmInstall, ReportsWhatWasInstalledWhere) {
    // The old file makes this install a replacement, which the report words just like a new file.
    WriteFile(secondGame + "/gen.osm", "old gen");
    // The empty string reaches the program as a real argument and keeps the second game in its
    // place.
    const ProgramRun run = RunProgram({OSMINSTALL_PROGRAM, source, "", secondGame});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "result 0: success\n"
                          "first game: no directory given\n"
                          "second game: installed " + secondGame + "/convict.osm\n"
                          "second game: installed " + secondGame + "/gen.osm\n");
}

TEST_F(OsmInstall, ReportsErrorsAndSkippedGames) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    };
    // Exit code 1 goes with a failed install that still prints its report. Exit code 2 goes with a
    // wrong number of arguments, none or four here, and leaves standard output empty.
    const Case cases[] = {
        {{""}, 1, "result 2: file not found\nfirst game: no directory given\nsecond game: no directory given\n"},
        {{source, "", ""}, 0, "result 0: success\nfirst game: no directory given\nsecond game: no directory given\n"},
        {{}, 2, ""},
        {{source, firstGame, secondGame, "extra"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv {OSMINSTALL_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.output;
        EXPECT_EQ(run.output, c.output);
    }
}

// A mistyped folder is the user's mistake, not a game to skip: nothing is
// installed, not even into the folders that are right.
TEST_F(OsmInstall, RefusesFoldersThatAreNone) {
    // This path is never created, while the next one names a regular file.
    const std::string missing = root.File("missing");
    const std::string file = root.File("a file");
    WriteFile(file, "x");
    struct Case {
        std::vector<std::string> args;
        std::string errors;
    };
    // Each bad folder gets its own line, so the last case expects the same message twice.
    const Case cases[] = {
        {{source, missing, secondGame}, "osminstall: " + missing + ": No such file or directory\n"},
        {{source, firstGame, file}, "osminstall: " + file + ": not a folder\n"},
        {{missing, firstGame, secondGame}, "osminstall: " + missing + ": No such file or directory\n"},
        {{source, missing, missing},
         "osminstall: " + missing + ": No such file or directory\nosminstall: " + missing +
             ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv {OSMINSTALL_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 2) << c.errors;
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output, "");
        // Both game folders start empty, so a single file in either would show a partial install.
        // In the first case the second game's folder is valid and still has to stay empty.
        EXPECT_TRUE(FilesUnder(firstGame).empty());
        EXPECT_TRUE(FilesUnder(secondGame).empty());
    }
}

}  // namespace
}  // namespace osmsetup_test

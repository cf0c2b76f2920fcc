// The osminstall program: its report and exit code.
#include <gtest/gtest.h>

#include <string>

#include "installer_fixture.h"
#include "run_program.h"

namespace osmsetup_test {
namespace {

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
    WriteFile(secondGame + "/gen.osm", "old gen");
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
    const std::string missing = root.File("missing");
    const Case cases[] = {
        {{""}, 1, "result 2: file not found\nfirst game: no directory given\nsecond game: no directory given\n"},
        {{source, missing},
         0,
         "result 0: success\nfirst game: skipped, " + missing + " is no directory\nsecond game: no directory given\n"},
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

}  // namespace
}  // namespace osmsetup_test

// dmodinfo as a user runs it: the modules the programs see, the files that
// are no usable module and why, and its own options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module_api.h"
#include "run_program.h"
#include "temp_dir.h"
#include "wav_file.h"

using osmsetup_test::ProgramRun;
using osmsetup_test::RunProgram;
using testing_support::BinPath;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// dmodinfo beside two modules, one that crashes when loaded and a file that
// is no library; DMOD_PATH adds a folder with one more module.
class ModuleFolder : public ::testing::Test {
protected:
    // The program is copied out of the build folder, so the modules beside it are exactly the ones
    // placed here. vorbdec.dmod goes into the second folder, which makes it visible only through
    // DMOD_PATH.
    void SetUp() override {
        fs::copy_file(BinPath("dmodinfo"), dir.File("dmodinfo"));
        fs::copy_file(BinPath("riffdec.dmod"), dir.File("riffdec.dmod"));
        fs::copy_file(BinPath("vorbdec.dmod"), more.File("vorbdec.dmod"));
        fs::copy_file(testing_support::TestModulePath("learning_crash_on_load.dmod"), dir.File("crash.dmod"));
        // Two bytes of text under a module's name: the extension alone must not make a file count
        // as a module.
        testing_support::WriteFile(dir.File("text.dmod"), {'n', 'o'});
    }
    ProgramRun Dmodinfo(const std::vector<std::string>& args) {
        // Starting through env sets the two variables for this one run and leaves the test
        // process's own environment alone. The registry path lies in the test's folder and stays
        // the same for each run within one test.
        std::vector<std::string> argv{"env", "DMOD_PATH=" + more.path().string(), "DMOD_REGISTRY=" + dir.File("registry"),
                                      dir.File("dmodinfo")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }
    TempDir dir, more;
};

TEST_F(ModuleFolder, ListsWhatTheProgramsSee) {
    // No option and --list must give the same listing. The repeated --list runs with whatever the
    // earlier runs left at the registry path, so a result that changes on a later run fails too.
    for (const auto& args : {std::vector<std::string>{}, {"--list"}, {"--list"}}) {
        const ProgramRun run = Dmodinfo(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.output, dir.File("riffdec.dmod") + ": Wave Audio 1.20 (*.wav)\n")) << run.output;
        EXPECT_TRUE(Contains(run.output, more.File("vorbdec.dmod") + ": Ogg Vorbis Audio ")) << run.output;
        // The text stops at "(signal " so that the test does not depend on which signal the crash
        // raises.
        EXPECT_TRUE(Contains(run.output, "skipped " + dir.File("crash.dmod") + ": crashed while being loaded (signal "))
            << run.output;
        // Just the file and the fact that it was skipped are pinned down, not the wording of the
        // reason.
        EXPECT_TRUE(Contains(run.output, "skipped " + dir.File("text.dmod") + ": ")) << run.output;
    }
}

TEST_F(ModuleFolder, OptionsAndModuleFiles) {
    const ProgramRun help = Dmodinfo({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.starts_with("usage: dmodinfo")) << help.output;
    const ProgramRun wrong = Dmodinfo({"--bogus"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(Contains(wrong.errors, "unknown option --bogus")) << wrong.errors;

    const ProgramRun one = Dmodinfo({dir.File("riffdec.dmod")});
    EXPECT_EQ(one.exitCode, 0) << one.errors;
    // The whole output is compared: naming one module file prints its line and nothing about the
    // other files in the folder.
    EXPECT_EQ(one.output, dir.File("riffdec.dmod") + ": Wave Audio 1.20 (*.wav)\n");
    // The crashing module comes first, so the second must still be described after the crash. The
    // exit code is then 1, while a mistaken option gives 2.
    const ProgramRun crash = Dmodinfo({dir.File("crash.dmod"), dir.File("riffdec.dmod")});
    EXPECT_EQ(crash.exitCode, 1);
    EXPECT_TRUE(Contains(crash.errors, dir.File("crash.dmod") + ": crashed while being loaded")) << crash.errors;
    // Equal to the run with riffdec.dmod alone: the crash is reported on the error stream and
    // leaves no trace in the normal output.
    EXPECT_EQ(crash.output, one.output);
}

}  // namespace

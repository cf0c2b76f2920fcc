// The module kit as a third-party author gets it from the install: the
// example tone module built with a plain compiler line and pkg-config alone,
// held to the module rules by the installed dmodcheck, converted by the
// installed dmconvert and played into a WAV file by the installed dmplay from
// DMOD_PATH, sample for sample the tone the description asks for; every
// installed kit header compiled with nothing but pkg-config's flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ogg_fixture.h"
#include "run_program.h"
#include "scoped_environment.h"
#include "staged_install.h"
#include "temp_dir.h"
#include "tone_expectation.h"
#include "wav_file.h"

namespace fs = std::filesystem;
using osmsetup_test::RunProgram;
using sdk_test::StagedInstall;
using testing_support::Bytes;
using testing_support::TempDir;

namespace {

// The example module, built once for the suite into a folder of its own.
class KitModule : public StagedInstall {
protected:
    static void TearDownTestSuite() {
        delete moduleDir_;
        moduleDir_ = nullptr;
        StagedInstall::TearDownTestSuite();
    }

    // Builds tone.dmod with pkg-config's flags alone; empty with the log on failure.
    static const std::string& BuildLog() {
        if (moduleDir_ == nullptr) {
            moduleDir_ = new TempDir;
            const std::string script = PkgConfigEnvironment() + SDK_CXX_COMPILER
                                       " -std=c++20 -Wall -Wextra -Wpedantic -Werror -shared -fPIC " SDK_SANITIZER_FLAGS
                                       " '" SDK_SOURCE_DIR "/examples/tone_module.cpp' -o '" +
                                       ModulePath() + "' $(pkg-config --cflags --libs dmodkit)\n";
            const auto build = RunProgram({"sh", "-ec", script});
            buildLog_ = build.exitCode == 0 ? "" : build.output + build.errors;
        }
        return buildLog_;
    }
    static std::string ModuleDir() { return moduleDir_->path().string(); }
    static std::string ModulePath() { return moduleDir_->File("tone.dmod"); }
    static std::string Program(const std::string& name) { return Installed(std::string(SDK_BIN_DIR) + "/" + name); }

    void SetUp() override {
        StagedInstall::SetUp();
        ASSERT_EQ(BuildLog(), "") << "the tone module did not build";
    }

private:
    static TempDir* moduleDir_;
    static std::string buildLog_;
};

TempDir* KitModule::moduleDir_ = nullptr;
std::string KitModule::buildLog_;

const sdk_test::ToneDescription kTone{441, 2.5, 22050, 2, "Kit tone"};

// pkg-config's Libs give the module the 42 exports and keep every other
// symbol inside it; the installed checker finds every rule kept.
TEST_F(KitModule, ExportsTheInterfaceAloneAndPassesTheInstalledChecker) {
    sdk_test::ExpectOnlyTheInterfaceExported(ModulePath());

    TempDir dir;
    const std::string sample = sdk_test::WriteTone(dir, "sample.tone", kTone);
    // The null sound device, for the rules that play to one.
    testing_support::EnvironmentVariable nullDevice("DMOD_WAVEOUT", "null");
    const auto check = RunProgram({Program("dmodcheck"), "--sample", sample, ModulePath()});
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    // Every rule ran, the pause and seek rules too.
    EXPECT_NE(check.output.find(" 0 failed, 0 skipped"), std::string::npos) << check.output;
}

// The installed programs find the module through DMOD_PATH and write the tone
// the description asks for.
TEST_F(KitModule, InstalledProgramsConvertAndPlayTheTone) {
    TempDir dir;
    const std::string tone = sdk_test::WriteTone(dir, "a.tone", kTone);
    const std::string path = "DMOD_PATH=" + ModuleDir();

    const auto convert = RunProgram({"env", path, Program("dmconvert"), tone});
    ASSERT_EQ(convert.exitCode, 0) << convert.output << convert.errors;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("a.wav"))) == sdk_test::TonePcm(kTone));

    const auto play = RunProgram({"env", path, Program("dmplay"), "-o", dir.File("played.wav"), tone});
    ASSERT_EQ(play.exitCode, 0) << play.output << play.errors;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("played.wav"))) ==
                sdk_test::TonePcm(kTone));

    const auto info = RunProgram({"env", path, Program("dmplay"), "--info", tone});
    EXPECT_NE(info.output.find("Kit tone"), std::string::npos) << info.output << info.errors;
}

// A description the module refuses fails its conversion with the input's
// error, and leaves no WAV file.
TEST_F(KitModule, RefusedDescriptionFailsTheConversion) {
    for (const char* text : {"frequency 440\n", "frequency high\nduration 1\n", "frequency 440\nduration 1\nloud 3\n",
                             "frequency 440\nduration 1\nchannels 9\n"}) {
        SCOPED_TRACE(text);
        TempDir dir;
        testing_support::WriteFile(dir.File("bad.tone"), Bytes(text, text + std::char_traits<char>::length(text)));
        const auto convert = RunProgram({"env", "DMOD_PATH=" + ModuleDir(), Program("dmconvert"), dir.File("bad.tone")});
        EXPECT_NE(convert.exitCode, 0);
        EXPECT_NE((convert.output + convert.errors).find("bad.tone"), std::string::npos)
            << convert.output << convert.errors;
        EXPECT_FALSE(fs::exists(dir.File("bad.wav")));
    }
}

// One translation unit that includes every installed kit header, compiled
// with the flags pkg-config gives and nothing else.
TEST_F(StagedInstall, EveryKitHeaderCompilesWithThePkgConfigFlagsAlone) {
    TempDir dir;
    std::string unit;
    for (const auto& entry : fs::directory_iterator(Installed(std::string(SDK_INCLUDE_DIR) + "/kit"))) {
        unit += "#include <" + entry.path().filename().string() + ">\n";
    }
    ASSERT_NE(unit.find("dmodkit.h"), std::string::npos) << unit;
    testing_support::WriteFile(dir.File("all.cpp"), Bytes(unit.begin(), unit.end()));
    const auto build = RunProgram(
        {"sh", "-ec",
         PkgConfigEnvironment() + SDK_CXX_COMPILER " -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only '" +
             dir.File("all.cpp") + "' $(pkg-config --cflags dmodkit dmodkit-ogg)\n"});
    EXPECT_EQ(build.exitCode, 0) << build.output << build.errors;
}

}  // namespace

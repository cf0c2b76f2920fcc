// The install as a user gets it: `cmake --install` of this build into a
// staging folder (DESTDIR), the files it holds, and the example host built
// against it with pkg-config and with find_package, playing a generated WAV
// file through the installed wave module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "media_fixture.h"
#include "ogg_fixture.h"
#include "run_program.h"
#include "staged_install.h"
#include "temp_dir.h"
#include "tone_expectation.h"
#include "wav_file.h"

namespace fs = std::filesystem;
using osmsetup_test::RunProgram;
using testing_support::Bytes;
using testing_support::TempDir;
using sdk_test::StagedInstall;
using sdk_test::Trimmed;

namespace {

// Plays a generated WAV through riffdec.dmod of moduleDir with the host and
// compares the data written with the data played.
void ExpectHostCopiesAWav(const std::string& host, const std::string& moduleDir) {
    TempDir dir;
    const Bytes pcm = testing_support::PatternBytes(44100 * 4 + 400);
    testing_support::WriteFile(dir.File("in.wav"), testing_support::CanonicalWav({1, 2, 44100, 16}, pcm));
    const auto run = RunProgram({host, moduleDir + "/riffdec.dmod", dir.File("in.wav"), dir.File("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("out.wav"))) == pcm);
}

TEST_F(StagedInstall, HoldsTheHeaderTheModulesThePackageFilesAndThePrograms) {
    const std::string lib = SDK_LIB_DIR, modules = SDK_MODULE_DIR;
    for (const std::string& file :
         {std::string(SDK_INCLUDE_DIR) + "/dmod.h", modules + "/riffdec.dmod", modules + "/vorbdec.dmod",
          modules + "/asfdec.dmod", modules + "/libwmareader.so",
          lib + "/pkgconfig/dmod.pc", lib + "/cmake/dmod/dmodConfig.cmake",
          lib + "/cmake/dmod/dmodConfigVersion.cmake",
          // The module kit.
          std::string(SDK_INCLUDE_DIR) + "/kit/dmodkit.h", lib + "/libdmodkit.a", lib + "/libdmodkit_exports.a",
          lib + "/libdmodkit_ogg.a", lib + "/pkgconfig/dmodkit.pc", lib + "/pkgconfig/dmodkit-ogg.pc",
          lib + "/cmake/dmod/DmodKitInterface.cmake", std::string(SDK_DATA_DIR) + "/dmod/dmod_exports.map"}) {
        EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
    }
    for (const char* program : {"dmconvert", "converter", "dmplay", "dmodinfo", "dmdevices", "dmodcheck"}) {
        const fs::path path = Installed(std::string(SDK_BIN_DIR) + "/" + program);
        EXPECT_TRUE(fs::is_regular_file(path) &&
                    (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none)
            << path;
    }
}

// cc $(pkg-config --cflags dmod) ... -ldl, the module taken from the folder
// that pkg-config names.
TEST_F(StagedInstall, ExampleHostBuiltWithPkgConfigPlaysThroughTheInstalledModule) {
    TempDir dir;
    const std::string host = dir.File("minimal_host");
    const std::string script = PkgConfigEnvironment() +
                               SDK_C_COMPILER " -std=c11 -Wall -Wextra -Wpedantic -Werror " SDK_SANITIZER_FLAGS
                                              " $(pkg-config --cflags dmod) '" SDK_SOURCE_DIR
                                              "/examples/minimal_host.c' -o '" +
                               host + "' -ldl\n" + "pkg-config --variable=moduledir dmod\n";
    const auto build = RunProgram({"sh", "-ec", script});
    ASSERT_EQ(build.exitCode, 0) << build.output;
    const std::string moduleDir = Trimmed(build.output);
    EXPECT_EQ(moduleDir, Installed(SDK_MODULE_DIR));
    ExpectHostCopiesAWav(host, moduleDir);
}

// find_package(dmod) in the examples' own project, which reports the module
// folder of the package and builds the example module with dmod::kit.
TEST_F(StagedInstall, ExampleHostBuiltWithFindPackagePlaysThroughTheInstalledModule) {
    TempDir dir;
    const auto configure = RunProgram({SDK_CMAKE, "-S", SDK_SOURCE_DIR "/examples", "-B", dir.File("build"),
                                       "-DCMAKE_PREFIX_PATH=" + Installed(""), "-DCMAKE_C_COMPILER=" SDK_C_COMPILER,
                                       "-DCMAKE_C_FLAGS=" SDK_SANITIZER_FLAGS, "-DCMAKE_CXX_COMPILER=" SDK_CXX_COMPILER,
                                       "-DCMAKE_CXX_FLAGS=" SDK_SANITIZER_FLAGS});
    ASSERT_EQ(configure.exitCode, 0) << configure.output;
    const auto build = RunProgram({SDK_CMAKE, "--build", dir.File("build")});
    ASSERT_EQ(build.exitCode, 0) << build.output;
    const std::string reported = "-- dmod modules: ";
    const auto at = configure.output.find(reported);
    ASSERT_NE(at, std::string::npos) << configure.output;
    const std::string moduleDir =
        configure.output.substr(at + reported.size(), configure.output.find('\n', at) - at - reported.size());
    EXPECT_EQ(fs::canonical(moduleDir), fs::canonical(Installed(SDK_MODULE_DIR)));
    ExpectHostCopiesAWav(dir.File("build/minimal_host"), moduleDir);

    // The example module, linked with dmod::kit alone, exports the interface
    // alone and converts a tone.
    sdk_test::ExpectOnlyTheInterfaceExported(dir.File("build/tone.dmod"));
    const sdk_test::ToneDescription tone{1000, 0.5, 8000, 1, "CMake tone"};
    const auto convert = RunProgram({"env", "DMOD_PATH=" + dir.File("build"),
                                     Installed(std::string(SDK_BIN_DIR) + "/dmconvert"),
                                     sdk_test::WriteTone(dir, "a.tone", tone)});
    ASSERT_EQ(convert.exitCode, 0) << convert.output << convert.errors;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("a.wav"))) == sdk_test::TonePcm(tone));
}

// The programs search the installed module folder after their own (compiled
// in, so it cannot be reached in a staging folder) and the DMOD_PATH folders.
TEST_F(StagedInstall, InstalledConverterFindsTheModulesOutsideItsOwnFolder) {
    const std::string converter = Installed(std::string(SDK_BIN_DIR) + "/dmconvert");
    const Bytes program = testing_support::ReadFile(converter);
    const std::string compiledIn = SDK_FULL_MODULE_DIR;
    EXPECT_NE(std::search(program.begin(), program.end(), compiledIn.begin(), compiledIn.end()), program.end())
        << compiledIn << " is not compiled into " << converter;

    TempDir dir;
    const std::string ogg = vorbis_testing::EncodeOgg(dir, "tone.ogg", vorbis_testing::ToneWav(2, 44100, 44100));
    const auto run = RunProgram({"env", "DMOD_PATH=" + Installed(SDK_MODULE_DIR), converter, ogg});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("tone.wav"))) ==
                vorbis_testing::OggdecPcm(ogg));
}

// The WMA module loads from the installed module folder with its reader
// library: the installed converter converts a WMA file through it, and the
// installed tools load it.
TEST_F(StagedInstall, InstalledProgramsLoadTheWmaModuleWithItsReader) {
    const std::string modules = Installed(SDK_MODULE_DIR);
    const std::string bin = Installed(SDK_BIN_DIR);
    TempDir dir;
    const std::string wma = media_testing::EncodeTone(dir, "tone.wma", {22050, 2, 1.0}, {"-c:a", "wmav2"});
    const auto convert = RunProgram({"env", "DMOD_PATH=" + modules, bin + "/dmconvert", wma});
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("tone.wav"))) ==
                media_testing::FfmpegPcm(wma));

    const auto info = RunProgram({bin + "/dmodinfo", modules + "/asfdec.dmod"});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("Windows Media Audio"), std::string::npos) << info.output;
    const auto check = RunProgram({bin + "/dmodcheck", modules + "/asfdec.dmod"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace

// The Debian package as a user gets it: `cpack -G DEB` of this build, the
// files it holds (what `cmake --install` puts in place, the module kit
// included, and nothing of the tests), the libraries it declares, and the programs it holds converting
// a file from where the package unpacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ogg_fixture.h"
#include "run_program.h"
#include "temp_dir.h"
#include "wav_file.h"

namespace fs = std::filesystem;
using osmsetup_test::RunProgram;
using testing_support::TempDir;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The steps build on each other: the package is made, found, listed, asked for its dependencies,
// unpacked and run. A failed pack, search, listing, unpacking or conversion ends the test, since
// later steps would only repeat that error; single missing files or libraries are collected.
TEST(DebianPackage, HoldsTheInstallDeclaresItsLibrariesAndRuns) {
    TempDir dir;
    // Packing into the temporary folder means the search below sees just what this run made, not a
    // package left over from an earlier one.
    const auto pack = RunProgram({SDK_CPACK, "-G", "DEB", "--config", SDK_BUILD_DIR "/CPackConfig.cmake", "-B",
                                  dir.File("package")});
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    fs::path deb;
    // The folder is walked in no fixed order and the last .deb wins, so the code relies on cpack
    // making one. With none, deb stays empty and the assertion prints what cpack said.
    for (const auto& entry : fs::directory_iterator(dir.File("package"))) {
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << pack.output;

    // The listing shows each path with a leading dot: a prefix of /usr becomes "./usr/".
    const std::string prefix = std::string(".") + SDK_PREFIX + "/";
    const auto contents = RunProgram({"dpkg-deb", "--contents", deb.string()});
    ASSERT_EQ(contents.exitCode, 0) << contents.output;
    const std::string modules = prefix + SDK_MODULE_DIR + "/";
    for (const std::string& file :
         {prefix + SDK_BIN_DIR + "/dmconvert", prefix + SDK_BIN_DIR + "/dmplay", prefix + SDK_BIN_DIR + "/converter",
          prefix + SDK_BIN_DIR + "/dmodinfo", prefix + SDK_BIN_DIR + "/dmodcheck", modules + "vorbdec.dmod",
          modules + "flacdec.dmod", modules + "mp3dec.dmod", modules + "opusdec.dmod", modules + "ffdec.dmod", modules + "riffdec.dmod", modules + "asfdec.dmod", modules + "libwmareader.so",
          prefix + SDK_INCLUDE_DIR + "/dmod.h", prefix + SDK_LIB_DIR + "/pkgconfig/dmod.pc",
          // The module kit.
          prefix + SDK_INCLUDE_DIR + "/kit/dmodkit.h", prefix + SDK_INCLUDE_DIR + "/kit/input_module.h",
          prefix + SDK_INCLUDE_DIR + "/kit/module.h", prefix + SDK_LIB_DIR + "/libdmodkit.a",
          prefix + SDK_LIB_DIR + "/libdmodkit_exports.a", prefix + SDK_LIB_DIR + "/libdmodkit_ogg.a",
          prefix + SDK_LIB_DIR + "/pkgconfig/dmodkit.pc", prefix + SDK_LIB_DIR + "/pkgconfig/dmodkit-ogg.pc",
          prefix + SDK_LIB_DIR + "/cmake/dmod/DmodKitInterface.cmake",
          prefix + SDK_DATA_DIR + "/dmod/dmod_exports.map"}) {
        // The space before and the line end after pin the whole path, so a longer name such as
        // dmplay-old cannot stand in for dmplay.
        EXPECT_TRUE(Contains(contents.output, " " + file + "\n")) << file;
    }
    // The tests' own modules stay out of it.
    for (const char* module : {"stream_own.dmod", "stream_any.dmod", "asfdec_scripted.dmod"}) {
        // The bare name is searched for, so the module is caught in whatever folder it was put.
        EXPECT_FALSE(Contains(contents.output, module)) << module;
    }

    const auto depends = RunProgram({"dpkg-deb", "--field", deb.string(), "Depends"});
    // Most package names carry a version after the library's name, so the start is enough:
    // "libavcodec" matches whichever number the build was linked with.
    for (const char* library : {"libvorbisfile3", "libflac", "libmpg123", "libopusfile0", "libavcodec", "libavformat", "libqt6widgets6",
                                "libc6"}) {
        EXPECT_TRUE(Contains(depends.output, library)) << library << " in " << depends.output;
    }

    const auto unpack = RunProgram({"dpkg-deb", "--extract", deb.string(), dir.File("root")});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
    const std::string root = dir.File("root") + SDK_PREFIX + "/";
    const std::string ogg = vorbis_testing::EncodeOgg(dir, "tone.ogg", vorbis_testing::ToneWav(2, 44100, 44100));
    // The converter runs from the unpacked tree, and DMOD_PATH, set for this child process alone,
    // points it at the modules unpacked beside it. No output name is given; the result is read
    // below as tone.wav next to tone.ogg.
    const auto convert = RunProgram({"env", "DMOD_PATH=" + root + SDK_MODULE_DIR, root + SDK_BIN_DIR + "/dmconvert", ogg});
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    EXPECT_TRUE(vorbis_testing::WavData(testing_support::ReadFile(dir.File("tone.wav"))) ==
                vorbis_testing::OggdecPcm(ogg));
}

}  // namespace

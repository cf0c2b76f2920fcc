// dmconvert with the FLAC module and the FFmpeg module beside it: the FLAC
// module reads .flac and .oga first; what it refuses goes on to the FFmpeg
// module; a stream that ends short or does not match its MD5 signature is
// reported as converted only in part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flac_fixture.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "run_program.h"

using namespace testing_support;
using namespace flac_testing;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FlacConvert, ReportsWhatTheModuleFound) {
    TempDir dir;
    for (const char* file : {"dmconvert", "flacdec.dmod", "ffdec.dmod"}) {
        std::filesystem::copy_file(BinPath(file), dir.File(file));
    }
    const std::string flac = EncodeFlac(dir, "good.flac", {2, 44100, 16, 2.0});
    const Bytes whole = ReadFile(flac);
    WriteFile(dir.File("cut.flac"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    WriteFile(dir.File("md5.flac"), WithWrongMd5(whole));
    WriteFile(dir.File("empty.flac"), {});
    vorbis_testing::EncodeOgg(dir, "vorbis.oga", vorbis_testing::ToneWav(2, 44100, 44100));
    struct Case {
        const char* file;
        int exitCode;
        const char* says;
        bool wavKept;
    };
    const Case cases[] = {
        {"good.flac", 0, "good.wav", true},
        {"cut.flac", 1, "cut.flac: converted only up to ", true},
        {"md5.flac", 1, "md5.flac: converted only up to 2.0 s of 2.0 s", true},
        {"empty.flac", 1, "empty.flac: empty file", false},
        {"vorbis.oga", 0, "vorbis.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = osmsetup_test::RunProgram(
            {"env", "-u", "DMOD_PATH", "DMOD_REGISTRY=off", dir.File("dmconvert"), dir.File(c.file)});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_TRUE(Contains(run.output + run.errors, c.says)) << run.output << run.errors;
        const std::string wav = dir.File(std::filesystem::path(c.file).stem().string() + ".wav");
        EXPECT_EQ(std::filesystem::exists(wav), c.wavKept);
    }
    EXPECT_TRUE(vorbis_testing::WavData(ReadFile(dir.File("good.wav"))) ==
                vorbis_testing::WavData(FlacDecodedWav(flac)));
}

}  // namespace

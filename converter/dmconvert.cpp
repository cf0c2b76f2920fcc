// dmconvert FILE...: converts Ogg Vorbis files to WAV files beside them with
// the vorbdec.dmod module found beside this program. Without a file it
// converts the sample that comes with the program.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "convert_batch.h"
#include "program_dir.h"

namespace {

constexpr const char* kUsage =
    "usage: dmconvert [FILE.ogg...]\n"
    "\n"
    "Converts each Ogg Vorbis FILE into a WAV file of the same name beside it\n"
    "(song.ogg -> song.wav), one after another, with the decoder module\n"
    "vorbdec.dmod in this program's folder. Prints one line per file written;\n"
    "stops at the first failure with its message and a non-zero exit status.\n"
    "\n"
    "Without FILE it converts the sample that comes with the program\n"
    "(sample.ogg in the program's folder) and says where the WAV is.\n"
    "\n"
    "  -h, --help   show this text\n";

void ShowProgress(std::int32_t positionMs, std::int32_t durationMs) {
    if (durationMs > 0) {
        std::fprintf(stderr, "\r%6.1f s of %6.1f s", positionMs / 1000.0, durationMs / 1000.0);
    } else {
        std::fprintf(stderr, "\r%6.1f s", positionMs / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--") {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "dmconvert: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        files.push_back(arg);
    }
    const std::string programDir = platform::ProgramDirectory();
    const bool sample = files.empty();
    if (sample) files.push_back(programDir + "sample.ogg");

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    converter::BatchHooks hooks;
    if (terminal) hooks.progress = ShowProgress;
    hooks.converted = [&](const std::string& input, const std::string& output) {
        if (terminal) std::fputs("\r\033[K", stderr);
        std::printf(sample ? "Converted the sample %s to %s\n" : "%s -> %s\n", input.c_str(), output.c_str());
        std::fflush(stdout);
    };
    try {
        converter::ConvertFiles(files, programDir, hooks);
    } catch (const std::exception& e) {
        if (terminal) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "dmconvert: %s\n", e.what());
        return 1;
    }
    return 0;
}

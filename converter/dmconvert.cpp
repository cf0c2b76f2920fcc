// dmconvert [-k] FILE...: converts audio files to WAV files beside them, each
// with a decoder module that claims its extension (beside this program or in
// the other module folders). Without a file it converts the sample that comes
// with the program.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch_plan.h"
#include "convert_file.h"
#include "module_choice.h"
#include "program_dir.h"
#include "termination_cleanup.h"

namespace {

constexpr const char* kUsage =
    "usage: dmconvert [-k] [FILE...]\n"
    "\n"
    "Converts each FILE into a WAV file of the same name beside it\n"
    "(song.ogg -> song.wav), one after another, with a decoder module that\n"
    "claims the file's extension (the .dmod files in this program's folder,\n"
    "then in the folders of DMOD_PATH, then the installed module folder). When\n"
    "several claim it, the format's own module is tried first, and the next\n"
    "one when a module cannot read the file. Prints one line per file written.\n"
    "A failure is reported as \"dmconvert: FILE: cause\" and stops the batch,\n"
    "unless -k is given; the exit status is then non-zero. A WAV file appears\n"
    "under its name only when its conversion succeeded, except that a stream\n"
    "that fails midway keeps what was converted up to there (and is reported).\n"
    "Two files that would write the same WAV file are refused before anything\n"
    "is converted.\n"
    "\n"
    "Without FILE it converts the sample that comes with the program\n"
    "(sample.ogg in the program's folder) and says where the WAV is.\n"
    "\n"
    "  -k, --keep-going  go on with the next file after a failure\n"
    "  -h, --help        show this text\n";

struct Options {
    std::vector<std::string> files;
    bool keepGoing = false;
};

// Parses the arguments; answers the exit status to end with, or -1 to go on.
int ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-k" || arg == "--keep-going") {
            options.keepGoing = true;
            continue;
        }
        if (arg == "--") {
            options.files.insert(options.files.end(), argv + i + 1, argv + argc);
            break;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "dmconvert: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        options.files.push_back(arg);
    }
    return -1;
}

bool terminal = false;

void ClearProgress() {
    if (terminal) std::fputs("\r\033[K", stderr);
}

void ShowProgress(std::int32_t positionMs, std::int32_t durationMs) {
    if (durationMs > 0) {
        std::fprintf(stderr, "\r%6.1f s of %6.1f s", positionMs / 1000.0, durationMs / 1000.0);
    } else {
        std::fprintf(stderr, "\r%6.1f s", positionMs / 1000.0);
    }
}

void ReportFailure(const std::string& file, const std::string& cause) {
    ClearProgress();
    std::fprintf(stderr, "dmconvert: %s: %s\n", file.c_str(), cause.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    converter::RemoveTemporaryOutputsOnTermination();
    Options options;
    if (const int status = ParseArguments(argc, argv, options); status >= 0) return status;
    const std::string programDir = platform::ProgramDirectory();
    const bool sample = options.files.empty();
    if (sample) options.files.push_back(programDir + "sample.ogg");
    terminal = ::isatty(STDERR_FILENO) != 0;

    const std::vector<converter::PlannedFile> plan = converter::PlanBatch(options.files);
    std::size_t failed = 0;
    for (const auto& file : plan) {
        if (file.refusal.empty()) continue;
        ReportFailure(file.input, file.refusal);
        ++failed;
    }
    if (failed > 0 && !options.keepGoing) return 1;

    const converter::ModuleChoice modules(programDir);
    converter::ConversionHooks hooks;
    if (terminal) hooks.progress = ShowProgress;
    player::TVxPlayer player(nullptr);
    converter::PrepareFileConversion(player);
    std::size_t left = plan.size() - failed;
    for (const auto& file : plan) {
        if (!file.refusal.empty()) continue;
        --left;
        const std::vector<std::string> candidates = modules.For(file.input);
        converter::FileOutcome outcome;
        if (candidates.empty()) {
            outcome.cause = modules.NoneCause(file.input);
        } else {
            outcome = converter::ConvertFile(player, candidates, file.input, file.output, hooks);
        }
        if (!outcome.Converted()) {
            ReportFailure(file.input, outcome.cause);
            ++failed;
            if (options.keepGoing) continue;
            if (left > 0) std::fprintf(stderr, "dmconvert: %zu more files not converted (-k goes on after a failure)\n", left);
            return 1;
        }
        ClearProgress();
        std::printf(sample ? "Converted the sample %s to %s\n" : "%s -> %s\n", file.input.c_str(), file.output.c_str());
        std::fflush(stdout);
    }
    if (failed > 0) {
        std::fprintf(stderr, "dmconvert: %zu of %zu files not converted\n", failed, plan.size());
        return 1;
    }
    return 0;
}

// dmconvert [-j N] [-o DIR] [-k] [-q] FILE...: converts audio files to WAV
// files, each with a decoder module that claims its extension, several files
// at a time; dmconvert -c FILE writes one to standard output
// (dmconvert_options.cpp has the whole usage text).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "batch_plan.h"
#include "convert_file.h"
#include "dmconvert_options.h"
#include "module_choice.h"
#include "module_instances.h"
#include "ordered_batch.h"
#include "program_dir.h"
#include "spare_workers.h"
#include "standard_streams.h"
#include "temporary_output.h"
#include "termination_cleanup.h"

namespace {

using converter::FileOutcome;
using converter::PlannedFile;

// Where the lines go: one line per file on standard output, failures on
// standard error, and on a terminal a progress line that each of them clears.
// Also called from the thread that ends the program on a signal.
class Report {
public:
    explicit Report(bool quiet) : quiet_(quiet), terminal_(!quiet && ::isatty(STDERR_FILENO) != 0) {}

    void Converted(const PlannedFile& file) {
        if (quiet_) return;
        std::lock_guard guard(lock_);
        ClearProgress();
        std::printf("%s -> %s\n", file.input.c_str(), file.output.c_str());
        std::fflush(stdout);
    }
    void Failure(const std::string& file, const std::string& cause) { Note(file + ": " + cause); }
    void Note(const std::string& text) {
        std::lock_guard guard(lock_);
        ClearProgress();
        std::fprintf(stderr, "dmconvert: %s\n", text.c_str());
    }
    void Progress(const std::string& text) {
        if (!terminal_) return;
        std::lock_guard guard(lock_);
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        progressShown_ = true;
    }

private:
    void ClearProgress() {
        if (progressShown_) std::fputs("\r\033[K", stderr);
        progressShown_ = false;
    }

    std::mutex lock_;
    bool quiet_;
    bool terminal_;
    bool progressShown_ = false;
};

// Where each running file has got to, for the progress line.
struct FileProgress {
    std::atomic<bool> running{false};
    std::atomic<std::int32_t> positionMs{0};
    std::atomic<std::int32_t> durationMs{-1};
};

const char* FileWord(std::size_t count) { return count == 1 ? "file" : "files"; }

// Which WAV files a run that a signal ends leaves, so that nobody has to look.
std::string InterruptedText() {
    const std::vector<std::string> written = converter::CommittedOutputs();
    if (written.empty()) return "interrupted before any WAV file was written";
    std::string text = "interrupted after writing";
    for (std::size_t i = 0; i < written.size(); ++i) text += (i == 0 ? " " : ", ") + written[i];
    return text;
}

std::string ProgressText(const std::vector<PlannedFile>& plan, const std::vector<FileProgress>& progress,
                         std::size_t done) {
    char text[512];
    int used = std::snprintf(text, sizeof text, "%zu of %zu done", done, plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!progress[i].running.load()) continue;
        const std::int32_t duration = progress[i].durationMs.load();
        const double position = progress[i].positionMs.load() / 1000.0;
        const std::string name = plan[i].input.substr(plan[i].input.rfind('/') + 1);
        if (duration > 0) {
            std::snprintf(text + used, sizeof text - used, "; %s %.1f s of %.1f s", name.c_str(), position, duration / 1000.0);
        } else {
            std::snprintf(text + used, sizeof text - used, "; %s %.1f s", name.c_str(), position);
        }
        break;  // the first running file is enough
    }
    return text;
}

// Why the output folder cannot take the files, or "" when it can.
std::string FolderProblem(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::error_code(errno, std::generic_category()).message();
    return S_ISDIR(info.st_mode) ? std::string() : std::string("not a folder");
}

}  // namespace

int main(int argc, char** argv) {
    converter::RemoveTemporaryOutputsOnTermination();
    converter::DmconvertOptions options;
    if (const int status = converter::ParseDmconvertArguments(argc, argv, options); status >= 0) return status;
    const std::string programDir = platform::ProgramDirectory();
    // Standard output carries the WAV alone.
    Report report(options.quiet || options.toStandardOutput);
    if (!options.outputFolder.empty()) {
        if (const std::string problem = FolderProblem(options.outputFolder); !problem.empty()) {
            report.Failure(options.outputFolder, problem);
            return 2;
        }
    }

    // Refusals first, before anything is converted.
    std::vector<PlannedFile> plan;
    std::size_t refused = 0;
    auto planned = options.toStandardOutput
                       ? std::vector<PlannedFile>{{options.files[0], converter::kStandardOutputName, {}}}
                       : converter::PlanBatch(options.files, options.outputFolder);
    for (auto& file : planned) {
        if (file.refusal.empty()) {
            plan.push_back(std::move(file));
            continue;
        }
        report.Failure(file.input, file.refusal);
        ++refused;
    }
    if (refused > 0 && !options.keepGoing) return 1;

    const converter::ModuleChoice modules(programDir);
    for (const auto& warning : modules.Warnings()) report.Note("warning: skipped " + warning);
    const unsigned jobs = options.jobs != 0 ? options.jobs : converter::UsableProcessors();
    converter::ModuleInstances instances;
    converter::SpareWorkers workers(jobs, static_cast<unsigned>(std::min<std::size_t>(jobs, plan.size())));
    std::vector<FileProgress> progress(plan.size());
    std::atomic<std::size_t> finished{0};  // in any order, for the progress line
    const auto convert = [&](std::size_t i) {
        const PlannedFile& file = plan[i];
        const std::vector<std::string> candidates = modules.For(file.input);
        FileOutcome outcome;
        if (candidates.empty()) {
            outcome.cause = modules.NoneCause(file.input);
            ++finished;
            return outcome;
        }
        // A module instance of its own: its own player, the library loaded for this file.
        player::TVxPlayer player(nullptr);
        converter::PrepareFileConversion(player);
        converter::ConversionHooks hooks;
        hooks.progress = [&progress, i](std::int32_t position, std::int32_t duration) {
            progress[i].positionMs.store(position);
            progress[i].durationMs.store(duration);
        };
        // One file at a time needs no turns.
        if (jobs > 1) hooks.moduleTurn = [&instances](const std::string& module) { return instances.Turn(module); };
        hooks.workers = &workers;
        progress[i].running.store(true);
        outcome = converter::ConvertFile(player, candidates, file.input, file.output, hooks);
        progress[i].running.store(false);
        ++finished;
        return outcome;
    };
    const auto reportFile = [&](std::size_t i, const FileOutcome& outcome) {
        if (outcome.Converted()) {
            report.Converted(plan[i]);
        } else {
            report.Failure(plan[i].input, outcome.cause);
        }
    };
    const auto showProgress = [&] { report.Progress(ProgressText(plan, progress, finished.load())); };
    converter::SetTerminationNote([&report] { report.Note(InterruptedText()); });
    const converter::OrderedBatchCounts counts =
        converter::RunOrderedBatch(plan.size(), {jobs, options.keepGoing, [&workers] { workers.Give(1); }}, convert,
                                   reportFile, showProgress);
    converter::SetTerminationNote({});

    const std::size_t failed = refused + counts.failed;
    if (counts.notStarted > 0) {
        report.Note(std::to_string(counts.notStarted) + " more " + FileWord(counts.notStarted) +
                    " not converted (-k goes on after a failure)");
    } else if (failed > 0 && options.keepGoing) {
        report.Note(std::to_string(failed) + " of " + std::to_string(options.files.size()) + " " +
                    FileWord(options.files.size()) + " not converted");
    }
    return failed > 0 ? 1 : 0;
}

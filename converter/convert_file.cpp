/*
 * Runs one input through a list of decoder modules, to a WAV file or to standard output, and
 * answers how it ended. ConvertFile picks the route; on both, OpenWithFirstReader leaves a module
 * ready in the player, PlayToEnd plays it, and the number it answers becomes an outcome. That
 * number is 0 for success, positive for a module's error and negative for a playback that ended
 * short without one. File output goes to a temporary path, in segments where that is possible, and
 * is committed or discarded at the end.
 */
#include "convert_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

#include "input_problem.h"
#include "segmented_conversion.h"
#include "spare_workers.h"
#include "standard_streams.h"
#include "temporary_output.h"
#include "written_wav.h"

namespace converter {

namespace {

// Poll period of the wait: short enough to keep a window responsive, long
// enough to leave the processor to the decoder.
constexpr std::chrono::milliseconds kPollPeriod{5};

// A failure with its words and its exception.
struct Failure {
    std::string cause;
    std::exception_ptr error;
};

// The given words replace the module's own only in cause; the exception still carries the plain
// code.
Failure ModuleFailure(std::uint8_t code, std::string cause) {
    return {std::move(cause), std::make_exception_ptr(player::TVxaException(code))};
}

Failure ModuleFailure(std::uint8_t code) { return ModuleFailure(code, player::TVxaException(code).what()); }

// The exception's text names the input, cause does not. The exception is built first because the
// return moves cause away.
Failure OwnFailure(const std::string& input, std::string cause) {
    auto error = std::make_exception_ptr(ConversionError(input + ": " + cause));
    return {std::move(cause), error};
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// What is wrong with the input that no module could change, "" when nothing
// is known (standard input is whatever it brings).
std::string ProblemOf(const std::string& input) { return IsStandardInput(input) ? std::string() : InputProblem(input); }

// Waits until the playback left the playing and paused modes; answers the mode it ended in.
std::uint8_t WaitForEnd(player::TVxPlayer& player, const ConversionHooks& hooks) {
    for (;;) {
        // Messages are handled before the mode is read, so a mode changed by a handler is seen in
        // the same round. Progress is told only while playing or paused, so no call marks the end
        // itself.
        if (hooks.processMessages) hooks.processMessages();
        const std::uint8_t mode = player.GetPlayerMode();
        if (mode != pmPlaying && mode != pmPaused) return mode;
        if (hooks.progress) hooks.progress(player.GetPosition(), player.GetDuration());
        std::this_thread::sleep_for(kPollPeriod);
    }
}

// A long file of a module that decodes segments exactly, with workers idle:
// converted in segments into path. False when it is to be converted in one
// piece (also after segments that did not work out).
bool ConvertedInSegments(player::TVxPlayer& player, const std::string& input, std::int32_t durationMs,
                         const std::string& path, const ConversionHooks& hooks) {
    // The negative test has to come before the cast: an unknown length of -1 would turn into
    // 4294967295 and pass as a very long file.
    if (hooks.workers == nullptr || durationMs < 0 || static_cast<std::uint32_t>(durationMs) < SplitThresholdMs()) {
        return false;
    }
    // Each segment opens the file again: it must be the same file each time.
    std::error_code error;
    if (IsStandardInput(input) || !std::filesystem::is_regular_file(input, error)) return false;
    if (!DecodesSegmentsExactly(player.ModuleName())) return false;
    // Takes as many workers as are idle. The plan counts the calling thread as well: 3 taken
    // workers give a plan for 4. A plan of one segment is not run here but left to the ordinary
    // playback.
    const unsigned extra = hooks.workers->Take(std::numeric_limits<unsigned>::max());
    const std::vector<Segment> segments = PlanSegments(static_cast<std::uint32_t>(durationMs), extra + 1);
    const bool converted =
        segments.size() > 1 && ConvertInSegments(player.PathToDLL(), input, durationMs, segments, path, hooks);
    hooks.workers->Give(extra);
    return converted;
}

}  // namespace

// Answers the first cause found: the code Play threw, else the module's last error, else -1 when
// the playback ended in a mode other than pmEnded. A playback that went back to pmOpened without
// an error thus gives -1, which the callers report as not finished.
std::int32_t PlayToEnd(player::TVxPlayer& player, const ConversionHooks& hooks) {
    std::int32_t code = 0;
    try {
        player.Play();
    } catch (const player::TVxaException& e) {
        // The playback may have failed at once; its error arrives here.
        code = e.ErrorCode();
    }
    // Waits even after Play threw, so that the module has left the playing and paused modes before
    // the output is judged.
    const std::uint8_t mode = WaitForEnd(player, hooks);
    if (code == 0) code = player.ReadModuleLastError();
    if (code == 0 && mode != pmEnded) code = -1;
    return code;
}

namespace {

FileOutcome Convert(player::TVxPlayer& player, const std::vector<std::string>& modules, const std::string& input,
                    const std::string& output, const ConversionHooks& hooks, std::unique_lock<std::mutex>& turn) {
    TemporaryOutput temporary(output);
    if (auto failure = OpenWithFirstReader(player, modules, input, hooks, &turn)) return *failure;
    // Read before the conversion because both the choice of segments and the text of a partial
    // result need it.
    std::int32_t durationMs = player.GetDuration();
    // A module that cannot tell leaves an error that is not the playback's.
    if (durationMs < 0) player.ReadModuleLastError();
    // Segments that worked out count as code 0. Otherwise the same temporary path is written again
    // from the start by the module already open in the player.
    if (ConvertedInSegments(player, input, durationMs, temporary.path(), hooks)) {
        return FinishFileOutput(0, durationMs, input, temporary);
    }
    player.SetOutputName(temporary.path());
    return FinishFileOutput(PlayToEnd(player, hooks), durationMs, input, temporary);
}

FileOutcome Failed(const Failure& failure) {
    FileOutcome outcome;
    outcome.cause = failure.cause;
    outcome.error = failure.error;
    return outcome;
}

// "converted only up to 10.0 s of 20.0 s", or "... (length unknown)".
std::string ReachedText(double writtenSeconds, std::int32_t durationMs);

// Takes modules by value, since the list may be cut to its first entry for a pipe.
FileOutcome ToStandardOutput(player::TVxPlayer& player, std::vector<std::string> modules, const std::string& input,
                             const ConversionHooks& hooks, std::unique_lock<std::mutex>& turn) {
    StandardOutputWav output(player);
    if (IsStandardInput(input)) {
        ReadFromStandardInput(player);
        // What a module read of a pipe is gone for the next one.
        if (!StandardInputCanSeek() && modules.size() > 1) modules.resize(1);
    }
    if (auto failure = OpenWithFirstReader(player, modules, input, hooks, &turn)) return *failure;
    const std::int32_t durationMs = player.GetDuration();
    if (durationMs < 0) player.ReadModuleLastError();
    output.SetExpectedLength(durationMs);
    const std::int32_t code = PlayToEnd(player, hooks);
    // Finish is called whatever the playback's code is, as its answer decides below between a
    // failed output and a failed input.
    const bool written = output.Finish();
    FileOutcome outcome;
    Failure failure;
    if (code == 0 && written) {
        outcome.status = FileOutcome::Status::Converted;
        return outcome;
    }
    // A failed write comes before the module's code: with errInput and written false, the output
    // is blamed and nothing is called partial. Code 0 gets here only when Finish failed.
    if (code == 0 || code == errOutput || !written) {
        failure = ModuleFailure(errOutput, "cannot write standard output: " + output.Problem());
    } else if (code == errInput && output.dataBytes() > 0) {
        // Partial needs both an input error and data already sent out; errInput with no data falls
        // through to the plain module failure.
        failure = OwnFailure(input, ReachedText(output.Seconds(), durationMs) + ": " +
                                        player::TVxaException(errInput).what());
        outcome.status = FileOutcome::Status::Partial;
    } else if (code < 0) {
        failure = OwnFailure(input, "the conversion did not finish");
    } else {
        failure = ModuleFailure(static_cast<std::uint8_t>(code));
    }
    outcome.cause = failure.cause;
    outcome.error = failure.error;
    return outcome;
}

std::string ReachedText(double writtenSeconds, std::int32_t durationMs) {
    const std::string reached = "converted only up to " + Seconds(writtenSeconds);
    // A duration of 0 is treated like a negative one, as unknown; 20000 gives "20.0 s".
    return durationMs > 0 ? reached + " of " + Seconds(durationMs / 1000.0) : reached + " (length unknown)";
}

}  // namespace

// ConvertFile sets none of these itself, so a player needs this call before its first file; one
// call serves a whole batch.
void PrepareFileConversion(player::TVxPlayer& player) {
    player.SetInputMode(imFile);
    player.SetOutputMode(omFile);
    player.SetOutputDevNum(-1);
    player.SetBuffersCount(8);
    player.SetBufferSize(8196);
    player.SetPriority(1);
}

// Exceptions of the conversion derived from std::exception come back as cause and error in the
// outcome, so a caller has to look at the outcome rather than catch them.
FileOutcome ConvertFile(player::TVxPlayer& player, const std::vector<std::string>& modules, const std::string& input,
                        const std::string& output, const ConversionHooks& hooks) {
    FileOutcome outcome;
    // Declared first: the module's turn lasts until it is unloaded.
    std::unique_lock<std::mutex> turn;
    try {
        outcome = output == kStandardOutputName ? ToStandardOutput(player, modules, input, hooks, turn)
                                                : Convert(player, modules, input, output, hooks, turn);
    } catch (const player::TVxaException& e) {
        outcome.cause = e.what();
        outcome.error = std::current_exception();
    } catch (const std::exception& e) {
        outcome.cause = e.what();
        outcome.error = std::current_exception();
    }
    // Placed after the handlers so that success, refusal and exception all pass through it while
    // turn is still held.
    player.UnloadModule();
    return outcome;
}

// Answers nothing when a module has reached pmReady and stays loaded in the player, otherwise the
// failure to report. Only errInput moves the search on to the next module; another code ends it,
// since it does not say that the file is of a different kind.
std::optional<FileOutcome> OpenWithFirstReader(player::TVxPlayer& player, const std::vector<std::string>& modules,
                                               const std::string& input, const ConversionHooks& hooks,
                                               std::unique_lock<std::mutex>* turn) {
    std::string tried;
    for (const auto& module : modules) {
        // The module tried before was unloaded in the handler below, so its turn can be given up
        // here.
        if (turn != nullptr && hooks.moduleTurn) *turn = hooks.moduleTurn(module);
        player.SetPathToDLL(module);
        try {
            player.LoadModule();
            player.SetInputName(input);
            player.Open();
            player.InitStream();
            // A stage refused without an error code returns normally.
            if (player.GetPlayerMode() != pmReady) throw player::TVxaException(errInput);
            return std::nullopt;
        } catch (const player::TVxaException& e) {
            if (e.ErrorCode() == errModuleLoad && !player.LoadFailureReason().empty()) {
                const std::string reason = player.LoadFailureReason();
                player.UnloadModule();
                return Failed(ModuleFailure(e.ErrorCode(), std::string(e.what()) + " (" + reason + ")"));
            }
            if (e.ErrorCode() != errInput) {
                player.UnloadModule();
                return Failed(ModuleFailure(e.ErrorCode()));
            }
            // The name is taken while the module is still loaded. Two refusals build a list such
            // as "first, second" for the final message.
            tried += (tried.empty() ? "" : ", ") + player.ModuleName();
            player.UnloadModule();
            // A file missing, empty or no file at all is read by no other
            // module either: the next ones are not even loaded.
            if (const std::string problem = ProblemOf(input); !problem.empty()) {
                return Failed(ModuleFailure(errInput, problem));
            }
        }
    }
    // With an empty list the loop never ran, so there are no tried modules to name.
    if (modules.empty()) return Failed(OwnFailure(input, "no decoder module reads this kind of file"));
    const std::string problem = ProblemOf(input);
    return Failed(ModuleFailure(errInput, problem.empty() ? "no module can read it (tried " + tried + "): " +
                                                                 player::TVxaException(errInput).what()
                                                           : problem));
}

// Turns PlayToEnd's code into an outcome and settles the temporary file: committed for code 0,
// committed as partial for errInput when the WAV holds data, discarded for the rest.
FileOutcome FinishFileOutput(std::int32_t code, std::int32_t durationMs, const std::string& input,
                             TemporaryOutput& output) {
    FileOutcome outcome;
    Failure failure;
    try {
        if (code == 0) {
            output.Commit();
            // Set only after Commit returned: if it throws OutputFileError, the handler below
            // reports a failure instead.
            outcome.status = FileOutcome::Status::Converted;
            return outcome;
        }
        if (code < 0) {
            failure = OwnFailure(input, "the conversion did not finish");
        } else if (code == errInput) {
            // Read from the temporary path, so this has to come before Commit.
            const auto written = ReadWrittenWav(output.path());
            if (written && written->dataBytes > 0) {
                failure = OwnFailure(input, ReachedText(written->Seconds(), durationMs) + ": " +
                                                player::TVxaException(errInput).what());
                output.Commit();
                outcome.status = FileOutcome::Status::Partial;
            } else {
                const std::string problem = ProblemOf(input);
                failure = problem.empty() ? ModuleFailure(errInput) : ModuleFailure(errInput, problem);
            }
        } else if (code == errOutput) {
            const std::string problem = output.WriteProblem();
            failure = problem.empty() ? ModuleFailure(errOutput)
                                      : ModuleFailure(errOutput, "cannot write " + output.finalName() + ": " + problem);
        } else {
            failure = ModuleFailure(static_cast<std::uint8_t>(code));
        }
    } catch (const OutputFileError& e) {
        outcome.status = FileOutcome::Status::Failed;
        // Replaces a failure text already prepared for a partial result, because that result could
        // not be put in place.
        failure = OwnFailure(input, e.what());
    }
    // A partial result arrives here after its Commit, so Discard has to leave a committed output
    // alone.
    output.Discard();
    outcome.cause = failure.cause;
    outcome.error = failure.error;
    return outcome;
}

}  // namespace converter

#include "convert_file.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

#include "input_problem.h"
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

Failure ModuleFailure(std::uint8_t code, std::string cause) {
    return {std::move(cause), std::make_exception_ptr(player::TVxaException(code))};
}

Failure ModuleFailure(std::uint8_t code) { return ModuleFailure(code, player::TVxaException(code).what()); }

Failure OwnFailure(const std::string& input, std::string cause) {
    auto error = std::make_exception_ptr(ConversionError(input + ": " + cause));
    return {std::move(cause), error};
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Opens the input with the first module that reads it; the module stays loaded.
std::optional<Failure> OpenWithFirstReader(player::TVxPlayer& player, const std::vector<std::string>& modules,
                                           const std::string& input) {
    std::string tried;
    for (const auto& module : modules) {
        player.SetPathToDLL(module);
        try {
            player.LoadModule();
            player.SetInputName(input);
            player.Open();
            player.InitStream();
            return std::nullopt;
        } catch (const player::TVxaException& e) {
            if (e.ErrorCode() == errModuleLoad && !player.LoadFailureReason().empty()) {
                return ModuleFailure(e.ErrorCode(), std::string(e.what()) + " (" + player.LoadFailureReason() + ")");
            }
            if (e.ErrorCode() != errInput) return ModuleFailure(e.ErrorCode());
            tried += (tried.empty() ? "" : ", ") + player.ModuleName();
            player.UnloadModule();
        }
    }
    if (modules.empty()) return OwnFailure(input, "no decoder module reads this kind of file");
    const std::string problem = InputProblem(input);
    return ModuleFailure(errInput, problem.empty()
                                       ? "no module can read it (tried " + tried + "): " +
                                             player::TVxaException(errInput).what()
                                       : problem);
}

// Waits until the playback left the playing and paused modes; answers the mode it ended in.
std::uint8_t WaitForEnd(player::TVxPlayer& player, const ConversionHooks& hooks) {
    for (;;) {
        if (hooks.processMessages) hooks.processMessages();
        const std::uint8_t mode = player.GetPlayerMode();
        if (mode != pmPlaying && mode != pmPaused) return mode;
        if (hooks.progress) hooks.progress(player.GetPosition(), player.GetDuration());
        std::this_thread::sleep_for(kPollPeriod);
    }
}

// Plays the open stream into the temporary file; the module's error code, 0
// when the playback reached its end, -1 when it ended otherwise.
std::int32_t PlayToEnd(player::TVxPlayer& player, const ConversionHooks& hooks) {
    std::int32_t code = 0;
    try {
        player.Play();
    } catch (const player::TVxaException& e) {
        // The playback may have failed at once; its error arrives here.
        code = e.ErrorCode();
    }
    const std::uint8_t mode = WaitForEnd(player, hooks);
    if (code == 0) code = player.ReadModuleLastError();
    if (code == 0 && mode != pmEnded) code = -1;
    return code;
}

// What a playback that ended with code leaves: the start of the stream is
// kept when the input failed after data reached a well-formed file.
FileOutcome AfterFailedPlayback(std::int32_t code, std::int32_t durationMs, const std::string& input,
                                TemporaryOutput& output) {
    FileOutcome outcome;
    Failure failure;
    if (code < 0) {
        failure = OwnFailure(input, "the conversion did not finish");
    } else if (code == errInput) {
        const auto written = ReadWrittenWav(output.path());
        if (written && written->dataBytes > 0) {
            std::string reached = "converted only up to " + Seconds(written->Seconds());
            if (durationMs > 0 && durationMs / 1000.0 > written->Seconds()) reached += " of " + Seconds(durationMs / 1000.0);
            failure = OwnFailure(input, reached + ": " + player::TVxaException(errInput).what());
            try {
                output.Commit();
                outcome.status = FileOutcome::Status::Partial;
            } catch (const OutputFileError& e) {
                failure = OwnFailure(input, e.what());
            }
        } else {
            const std::string problem = InputProblem(input);
            failure = problem.empty() ? ModuleFailure(errInput) : ModuleFailure(errInput, problem);
        }
    } else if (code == errOutput) {
        const std::string problem = output.WriteProblem();
        failure = problem.empty() ? ModuleFailure(errOutput)
                                  : ModuleFailure(errOutput, "cannot write " + output.finalName() + ": " + problem);
    } else {
        failure = ModuleFailure(static_cast<std::uint8_t>(code));
    }
    output.Discard();
    outcome.cause = failure.cause;
    outcome.error = failure.error;
    return outcome;
}

FileOutcome Convert(player::TVxPlayer& player, const std::vector<std::string>& modules, const std::string& input,
                    const std::string& output, const ConversionHooks& hooks) {
    FileOutcome outcome;
    TemporaryOutput temporary(output);
    if (auto failure = OpenWithFirstReader(player, modules, input)) {
        outcome.cause = failure->cause;
        outcome.error = failure->error;
        return outcome;
    }
    std::int32_t durationMs = player.GetDuration();
    // A module that cannot tell leaves an error that is not the playback's.
    if (durationMs < 0) player.ReadModuleLastError();
    player.SetOutputName(temporary.path());
    const std::int32_t code = PlayToEnd(player, hooks);
    if (code != 0) return AfterFailedPlayback(code, durationMs, input, temporary);
    temporary.Commit();
    outcome.status = FileOutcome::Status::Converted;
    return outcome;
}

}  // namespace

void PrepareFileConversion(player::TVxPlayer& player) {
    player.SetInputMode(imFile);
    player.SetOutputMode(omFile);
    player.SetOutputDevNum(-1);
    player.SetBuffersCount(8);
    player.SetBufferSize(8196);
    player.SetPriority(1);
}

FileOutcome ConvertFile(player::TVxPlayer& player, const std::vector<std::string>& modules, const std::string& input,
                        const std::string& output, const ConversionHooks& hooks) {
    FileOutcome outcome;
    try {
        outcome = Convert(player, modules, input, output, hooks);
    } catch (const player::TVxaException& e) {
        outcome.cause = e.what();
        outcome.error = std::current_exception();
    } catch (const std::exception& e) {
        outcome.cause = e.what();
        outcome.error = std::current_exception();
    }
    player.UnloadModule();
    return outcome;
}

}  // namespace converter

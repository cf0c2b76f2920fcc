/*
 * Plays or describes one file at a time through a single player that is reused from file to file.
 * Play opens the file with a fitting module, starts it and lets Follow poll the module and the
 * keys until the playback ends. A stop by key or seek travels in stopRequest_, a failed playback
 * in endCode, and other failures as exceptions that Play and Info turn into a message and
 * FileOutcome::Failed. The module is unloaded on each of these ways out, before the next file is
 * opened. The volume stays in volumePercent_ between files.
 */
#include "file_player.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "batch_plan.h"
#include "convert_file.h"
#include "module_choice.h"
#include "module_controls.h"
#include "waveout.h"
#include "written_wav.h"

namespace dmplay {

namespace {

// How often the player looks at the module and the keyboard: the status line
// shows tenths of a second.
constexpr std::chrono::milliseconds kPollPeriod{50};
constexpr std::int32_t kShortSeekMs = 5000;
constexpr std::int32_t kLongSeekMs = 60000;
constexpr int kVolumeStep = 5;

// A file that cannot be played; the text says why.
class FileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A paused playback counts as running, or Follow would take a pause for the end.
bool Running(std::uint8_t mode) { return mode == pmPlaying || mode == pmPaused; }

// False as well when the file cannot be read back as a WAV file, not only when it holds no audio.
bool HasData(const std::string& wavFile) {
    const auto written = converter::ReadWrittenWav(wavFile);
    return written && written->dataBytes > 0;
}

}  // namespace

// The part of the file between the limits; -1 when the duration is unknown.
std::int32_t FilePlayer::PlayedSpan(std::int32_t durationMs) const {
    if (durationMs < 0) return -1;
    // An end limit of 0 means none. With a start of 60000, an end of 90000 and a duration of 80000
    // the span is 20000; a start past the end gives 0, not a negative time.
    const std::int32_t end = options_.endMs > 0 ? std::min(options_.endMs, durationMs) : durationMs;
    return std::max(end - options_.startMs, 0);
}

FilePlayer::FilePlayer(const player::ModuleCatalog& catalog, const std::vector<std::string>& folders,
                       const PlayOptions& options, Display& display, RawKeyboard* keyboard)
    : catalog_(catalog), folders_(folders), options_(options), display_(display), keyboard_(keyboard),
      volumePercent_(options.volumePercent) {
    // These settings are the same for all files of a run, so they are made once; only the output
    // name is set per file, in Play.
    player_.SetInputMode(imFile);
    player_.SetOutputMode(options.outputWav.empty() ? omMMSystem : omFile);
    player_.SetOutputDevNum(options.device);
    player_.SetStartPos(options.startMs);
    player_.SetEndPos(options.endMs);
}

std::string FilePlayer::Describe(const player::TVxaException& error) const {
    std::string text = error.what();
    switch (error.ErrorCode()) {
        case errModuleLoad:
            if (!player_.LoadFailureReason().empty()) text += " (" + player_.LoadFailureReason() + ")";
            break;
        case errOutput:
            // Having no device at all is told apart from naming one that does not exist. When the
            // chosen device is there, the error's own text has to do.
            if (platform::WaveOutDeviceList().empty()) {
                text += " (no sound device found; DMOD_WAVEOUT=null plays silently, -o FILE.wav writes a file)";
            } else if (!platform::FindWaveOutDevice(options_.device)) {
                text += " (there is no sound device " + std::to_string(options_.device) + "; see --list-devices)";
            }
            break;
        default:
            break;
    }
    return text;
}

std::string FilePlayer::OpenReady(const std::string& file) {
    // The choice of module depends on the use: the catalog is asked for playback or for file
    // conversion, by whether a WAV file is written.
    const auto use = options_.outputWav.empty() ? player::ModuleUse::Playback : player::ModuleUse::FileConversion;
    std::vector<std::string> candidates;
    for (const auto& module : catalog_.CandidatesFor(file, use)) candidates.push_back(module.path);
    if (candidates.empty()) throw FileFailure(converter::NoModuleCause(file, folders_, catalog_.Skipped()));
    // Several modules may claim an extension; the next one gets its turn
    // when one refuses the file as input it cannot read.
    if (const auto failure = converter::OpenWithFirstReader(player_, candidates, file)) throw FileFailure(failure->cause);
    return player_.ModuleName();
}

FileOutcome FilePlayer::Play(const std::string& file) {
    // Declared outside the try block so that the handler can name the module; it stays empty until
    // OpenReady succeeds, and the message then leaves it out.
    std::string module;
    // Also outside the try block: the temporary output must outlive the module, which a handler
    // unloads before this is destroyed.
    std::optional<converter::TemporaryOutput> output;
    try {
        if (!options_.outputWav.empty()) {
            // Asked before anything is created, so a refused overwrite leaves the existing file
            // alone.
            if (const std::string refusal = converter::OverwriteRefusal(file, options_.outputWav); !refusal.empty()) {
                throw FileFailure(refusal);
            }
            output.emplace(options_.outputWav);
            // The module writes to the temporary path, not to the name the user gave; the result
            // is kept only once the output is committed.
            player_.SetOutputName(output->path());
        }
        module = OpenReady(file);
        ModuleControls controls(player_);
        display_.FileStarted(file, module, controls.Tags());
        // Holds the level from the options or the one the previous file ended with, so a change
        // made by key carries over.
        if (volumePercent_) controls.SetVolumePercent(*volumePercent_);
        const std::int32_t durationMs = player_.GetDuration();
        // A module that cannot tell leaves an error that is not the playback's.
        if (durationMs < 0) player_.ReadModuleLastError();
        // Left over from an earlier file, a request would make this playback look stopped.
        stopRequest_.reset();
        std::int32_t endCode = 0;
        FileOutcome outcome = FileOutcome::Done;
        try {
            player_.Play();
        } catch (const player::TVxaException& error) {
            // Into a file, the failure is settled with the file's words below.
            if (!output) throw;
            endCode = error.ErrorCode();
        }
        if (endCode == 0) outcome = Follow(controls, module, durationMs, endCode);
        // The module goes before the output is read back, committed or discarded, so none of that
        // happens while it still has the file in use.
        player_.UnloadModule();
        // Comes before endCode is looked at, since Follow leaves that at 0 on a stop. A stopped
        // file gets neither FinishOutput nor the closing line of FileEnded. A seek past the end
        // arrives here too.
        if (stopRequest_) {
            display_.ClearStatus();
            // A WAV file stopped by a key keeps what was written.
            if (output && HasData(output->path())) output->Commit();
            return outcome;
        }
        if (output) {
            if (!FinishOutput(file, endCode, durationMs, *output)) return FileOutcome::Failed;
        } else if (endCode != 0) {
            // Thrown to the handler below, which adds the file and module names. The -1 from
            // Follow carries no module error and is reported as errInternal.
            throw player::TVxaException(endCode > 0 ? static_cast<std::uint8_t>(endCode) : std::uint8_t{errInternal});
        }
        display_.FileEnded(file, module, PlayedSpan(durationMs), options_.outputWav);
        return outcome;
    } catch (const player::TVxaException& error) {
        player_.UnloadModule();
        display_.FileFailed(file, Describe(error) + (module.empty() ? "" : " (" + module + ")"));
    } catch (const FileFailure& failure) {
        player_.UnloadModule();
        display_.FileFailed(file, failure.what());
    } catch (const converter::OutputFileError& failure) {
        player_.UnloadModule();
        display_.FileFailed(file, failure.what());
    }
    return FileOutcome::Failed;
}

bool FilePlayer::FinishOutput(const std::string& file, std::int32_t endCode, std::int32_t durationMs,
                              converter::TemporaryOutput& output) {
    // A start at or past the end writes nothing: no empty WAV file for it.
    if (endCode == 0 && options_.startMs > 0 && !HasData(output.path())) {
        output.Discard();
        display_.FileFailed(file, "--start " + FormatTime(options_.startMs) + " is past the end (" +
                                      (durationMs >= 0 ? FormatTime(durationMs) : "length unknown") + ")");
        return false;
    }
    const converter::FileOutcome written = converter::FinishFileOutput(endCode, durationMs, file, output);
    if (written.Converted()) return true;
    display_.FileFailed(file, written.cause);
    return false;
}

// Each round shows the status, serves the keys and asks for the mode again. When a key or seek
// stops the file it returns at once without touching endCode; otherwise it sets endCode from how
// the playback ended.
FileOutcome FilePlayer::Follow(ModuleControls& controls, const std::string& module, std::int32_t durationMs,
                               std::int32_t& endCode) {
    PlaybackStatus status;
    status.module = module;
    status.durationMs = durationMs;
    // The output's level, read once: only the keys change it.
    const std::optional<int> level = controls.VolumePercent();
    // Kept even if no key is pressed, so the next file starts at this level.
    if (level) volumePercent_ = level;
    // The mode is asked once per round: pmEnded is reported only once.
    std::uint8_t mode = player_.GetPlayerMode();
    while (Running(mode)) {
        status.positionMs = player_.GetPosition();
        status.paused = mode == pmPaused;
        // An output that tells no level shows -1, even when the options gave a volume.
        status.volumePercent = level ? volumePercent_.value_or(-1) : -1;
        display_.Status(status, RawKeyboard::TakeContinued());
        if (keyboard_ != nullptr) {
            // The wait of a round is handed to the keyboard read here; without a keyboard the
            // sleep below keeps the loop from spinning.
            for (const KeyCommand command : keys_.Feed(keyboard_->Read(kPollPeriod))) {
                // Serve answers false only after it has set stopRequest_, so there is a value to
                // return. A new command that ends the file must keep to this.
                if (!Serve(command, controls, status)) return *stopRequest_;
            }
        } else {
            std::this_thread::sleep_for(kPollPeriod);
        }
        mode = player_.GetPlayerMode();
    }
    // pmEnded comes whether the playback ran out or failed: the error code tells.
    std::int32_t code = player_.ReadModuleLastError();
    // The module's own error comes first; heldError is asked only when that gives no positive
    // code.
    if (code <= 0) code = controls.heldError();
    // Positive is an error code, 0 a clean end, and -1 a playback that left the running modes
    // without pmEnded and without an error.
    endCode = code > 0 ? code : (mode == pmEnded ? 0 : -1);
    return FileOutcome::Done;
}

// Answers false when the file is to end now.
bool FilePlayer::Serve(KeyCommand command, ModuleControls& controls, const PlaybackStatus& status) {
    const std::int32_t durationMs = status.durationMs;
    switch (command) {
        case KeyCommand::PauseResume:
            if (status.paused) {
                controls.Resume();
            } else {
                controls.Pause();
            }
            return true;
        case KeyCommand::SeekBack: return Seek(controls, -kShortSeekMs, durationMs);
        case KeyCommand::SeekAhead: return Seek(controls, kShortSeekMs, durationMs);
        case KeyCommand::SeekFarBack: return Seek(controls, -kLongSeekMs, durationMs);
        case KeyCommand::SeekFarAhead: return Seek(controls, kLongSeekMs, durationMs);
        case KeyCommand::VolumeUp:
        case KeyCommand::VolumeDown: {
            // Read afresh, so the step starts from the output's present level. At 98 a step up
            // gives 100, not 103. An output without a level ignores the key.
            const auto current = controls.VolumePercent();
            if (!current) return true;
            const int step = command == KeyCommand::VolumeUp ? kVolumeStep : -kVolumeStep;
            volumePercent_ = std::clamp(*current + step, 0, 100);
            controls.SetVolumePercent(*volumePercent_);
            return true;
        }
        // Done lets the run go on to the next file, while Quit ends its loop; neither counts as a
        // failure.
        case KeyCommand::NextFile: stopRequest_ = FileOutcome::Done; return false;
        case KeyCommand::Quit: stopRequest_ = FileOutcome::Quit; return false;
    }
    return true;
}

// Answers false when the seek went past the end: the file is over.
bool FilePlayer::Seek(ModuleControls& controls, std::int32_t deltaMs, std::int32_t durationMs) {
    // A module that cannot seek, or cannot tell its position, ignores the key and plays on.
    if (!controls.CanSetPosition()) return true;
    const std::int32_t position = player_.GetPosition();
    if (position < 0) return true;
    std::int32_t last = durationMs;
    // The earlier of duration and end limit. With an unknown duration the end limit alone counts;
    // with neither, last stays negative and no seek ends the file.
    if (options_.endMs > 0 && (last < 0 || options_.endMs < last)) last = options_.endMs;
    // Summed in 64 bits, as a position near the 32-bit limit would overflow. With an end limit of
    // 180000, going 5000 ahead from 176000 gives 181000 and ends the file; going 5000 back from
    // 3000 gives -2000, which is raised to the start limit.
    const std::int64_t target = static_cast<std::int64_t>(position) + deltaMs;
    if (last >= 0 && target >= last) {
        stopRequest_ = FileOutcome::Done;
        return false;
    }
    // The module holds the playback still at a position before its start limit.
    controls.SetPosition(static_cast<std::int32_t>(std::max<std::int64_t>(target, options_.startMs)));
    return true;
}

// Opens the file but never plays it. The text is gathered first and printed after the unload, so a
// failure halfway shows the error alone and no partial listing.
FileOutcome FilePlayer::Info(const std::string& file) {
    try {
        const std::string module = OpenReady(file);
        ModuleControls controls(player_);
        std::ostringstream text;
        text << file << "\n  Module:    " << module << "\n";
        if (const auto format = controls.Format()) {
            text << "  Format:    " << format->channels << (format->channels == 1 ? " channel, " : " channels, ")
                 << format->sampleRate << " Hz, " << format->bitsPerSample << " bits";
            // Rounded to the nearest thousand: 127600 shows as 128 kbit/s.
            if (format->bitRate > 0) text << ", " << (format->bitRate + 500) / 1000 << " kbit/s";
            text << "\n";
        }
        const std::int32_t durationMs = player_.GetDuration();
        text << "  Duration:  " << FormatTime(durationMs) << "\n";
        for (const auto& [label, value] : controls.Tags()) {
            // Label, colon and padding fill 11 columns to line up with the rows above: "Title"
            // gets 5 spaces. A label of 10 or more characters still gets one.
            text << "  " << label << ":" << std::string(label.size() < 10 ? 10 - label.size() : 1, ' ') << value
                 << "\n";
        }
        player_.UnloadModule();
        display_.Print(text.str());
        return FileOutcome::Done;
    } catch (const player::TVxaException& error) {
        player_.UnloadModule();
        display_.FileFailed(file, Describe(error));
    } catch (const FileFailure& failure) {
        player_.UnloadModule();
        display_.FileFailed(file, failure.what());
    }
    return FileOutcome::Failed;
}

}  // namespace dmplay

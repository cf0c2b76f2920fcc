#include "file_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "module_controls.h"
#include "waveout.h"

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

std::string ExtensionOf(const std::string& file) {
    const std::string ext = std::filesystem::path(file).extension().string();
    return ext.empty() ? std::string() : ext.substr(1);
}

// A missing or unreadable file gets the system's reason rather than the
// module's general input failure.
void RequireReadableFile(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) throw FileFailure(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw FileFailure("is a folder");
}

bool Running(std::uint8_t mode) { return mode == pmPlaying || mode == pmPaused; }

}  // namespace

// The part of the file between the limits; -1 when the duration is unknown.
std::int32_t FilePlayer::PlayedSpan(std::int32_t durationMs) const {
    if (durationMs < 0) return -1;
    const std::int32_t end = options_.endMs > 0 ? std::min(options_.endMs, durationMs) : durationMs;
    return std::max(end - options_.startMs, 0);
}

FilePlayer::FilePlayer(const player::ModuleCatalog& catalog, const PlayOptions& options, Display& display,
                       RawKeyboard* keyboard)
    : catalog_(catalog), options_(options), display_(display), keyboard_(keyboard),
      volumePercent_(options.volumePercent) {
    player_.SetInputMode(imFile);
    player_.SetOutputMode(options.outputWav.empty() ? omMMSystem : omFile);
    player_.SetOutputName(options.outputWav);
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
            if (!options_.outputWav.empty()) {
                text += " (cannot write " + options_.outputWav + ")";
            } else if (platform::WaveOutDeviceList().empty()) {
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
    RequireReadableFile(file);
    const auto candidates = catalog_.CandidatesFor(file);
    if (candidates.empty()) {
        const std::string ext = ExtensionOf(file);
        throw FileFailure(ext.empty() ? "no module plays files without an extension"
                                      : "no module plays ." + ext + " files");
    }
    // Several modules may claim an extension; the next one gets its turn
    // when one refuses the file as input it cannot read.
    std::string refusedBy;
    for (const auto& module : candidates) {
        player_.SetPathToDLL(module.path);
        try {
            player_.LoadModule();
            player_.SetInputName(file);
            player_.Open();
            player_.InitStream();
            // A stage refused without an error code returns normally.
            if (player_.GetPlayerMode() != pmReady) throw player::TVxaException(errInput);
            return module.name;
        } catch (const player::TVxaException& error) {
            const std::string text = Describe(error);
            player_.UnloadModule();
            if (error.ErrorCode() != errInput) throw FileFailure(text + " (" + module.name + ")");
            refusedBy += (refusedBy.empty() ? "" : ", ") + module.name;
        }
    }
    throw FileFailure(std::string(player::ErrorMessages[errInput]) + " (" + refusedBy + ")");
}

FileOutcome FilePlayer::Play(const std::string& file) {
    std::string module;
    try {
        module = OpenReady(file);
        ModuleControls controls(player_);
        display_.FileStarted(file, module, controls.Tags());
        if (volumePercent_) controls.SetVolumePercent(*volumePercent_);
        player_.Play();
        const std::int32_t durationMs = player_.GetDuration();
        stopRequest_.reset();
        const FileOutcome outcome = Follow(controls, module, durationMs);
        player_.UnloadModule();
        if (stopRequest_) {
            display_.ClearStatus();
        } else {
            display_.FileEnded(file, module, PlayedSpan(durationMs), options_.outputWav);
        }
        return outcome;
    } catch (const player::TVxaException& error) {
        player_.UnloadModule();
        display_.FileFailed(file, Describe(error) + (module.empty() ? "" : " (" + module + ")"));
    } catch (const FileFailure& failure) {
        player_.UnloadModule();
        display_.FileFailed(file, failure.what());
    }
    return FileOutcome::Failed;
}

FileOutcome FilePlayer::Follow(ModuleControls& controls, const std::string& module, std::int32_t durationMs) {
    PlaybackStatus status;
    status.module = module;
    status.durationMs = durationMs;
    // The output's level, read once: only the keys change it.
    const std::optional<int> level = controls.VolumePercent();
    if (level) volumePercent_ = level;
    // The mode is asked once per round: pmEnded is reported only once.
    std::uint8_t mode = player_.GetPlayerMode();
    while (Running(mode)) {
        status.positionMs = player_.GetPosition();
        status.paused = mode == pmPaused;
        status.volumePercent = level ? volumePercent_.value_or(-1) : -1;
        display_.Status(status, RawKeyboard::TakeContinued());
        if (keyboard_ != nullptr) {
            for (const KeyCommand command : keys_.Feed(keyboard_->Read(kPollPeriod))) {
                if (!Serve(command, controls, status)) return *stopRequest_;
            }
        } else {
            std::this_thread::sleep_for(kPollPeriod);
        }
        mode = player_.GetPlayerMode();
    }
    // pmEnded comes whether the playback ran out or failed: the error code tells.
    std::int32_t code = player_.ReadModuleLastError();
    if (code <= 0) code = controls.heldError();
    if (code > 0 || mode != pmEnded) {
        const player::TVxaException error(code > 0 ? static_cast<std::uint8_t>(code) : std::uint8_t{errInternal});
        throw error;
    }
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
            const auto current = controls.VolumePercent();
            if (!current) return true;
            const int step = command == KeyCommand::VolumeUp ? kVolumeStep : -kVolumeStep;
            volumePercent_ = std::clamp(*current + step, 0, 100);
            controls.SetVolumePercent(*volumePercent_);
            return true;
        }
        case KeyCommand::NextFile: stopRequest_ = FileOutcome::Done; return false;
        case KeyCommand::Quit: stopRequest_ = FileOutcome::Quit; return false;
    }
    return true;
}

// Answers false when the seek went past the end: the file is over.
bool FilePlayer::Seek(ModuleControls& controls, std::int32_t deltaMs, std::int32_t durationMs) {
    if (!controls.CanSetPosition()) return true;
    const std::int32_t position = player_.GetPosition();
    if (position < 0) return true;
    std::int32_t last = durationMs;
    if (options_.endMs > 0 && (last < 0 || options_.endMs < last)) last = options_.endMs;
    const std::int64_t target = static_cast<std::int64_t>(position) + deltaMs;
    if (last >= 0 && target >= last) {
        stopRequest_ = FileOutcome::Done;
        return false;
    }
    // The module holds the playback still at a position before its start limit.
    controls.SetPosition(static_cast<std::int32_t>(std::max<std::int64_t>(target, options_.startMs)));
    return true;
}

FileOutcome FilePlayer::Info(const std::string& file) {
    try {
        const std::string module = OpenReady(file);
        ModuleControls controls(player_);
        std::ostringstream text;
        text << file << "\n  Module:    " << module << "\n";
        if (const auto format = controls.Format()) {
            text << "  Format:    " << format->channels << (format->channels == 1 ? " channel, " : " channels, ")
                 << format->sampleRate << " Hz, " << format->bitsPerSample << " bits";
            if (format->bitRate > 0) text << ", " << (format->bitRate + 500) / 1000 << " kbit/s";
            text << "\n";
        }
        const std::int32_t durationMs = player_.GetDuration();
        text << "  Duration:  " << FormatTime(durationMs) << "\n";
        for (const auto& [label, value] : controls.Tags()) {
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

#include "output_driver.h"

#include "callback_output.h"
#include "file_output.h"
#include "host_callbacks.h"
#include "module_error.h"
#include "output_backend.h"  // complete type for the backend pointer
#include "sound_buffer_output.h"
#include "waveout_output.h"

namespace outdrv {

OutputDriver::OutputDriver(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError,
                           DriverOptions options)
    : settings_(settings),
      lastError_(lastError),
      options_(options),
      openWaveOut_(std::make_unique<OpenWaveOut>()),
      openSoundBuffer_(std::make_unique<OpenSoundBuffer>()) {}

OutputDriver::~OutputDriver() = default;

void OutputDriver::RecordFailure() { lastError_.store(errOutput); }

void OutputDriver::Fail(const char* what) {
    RecordFailure();
    throw dmkit::ModuleError(errOutput, what);
}

std::unique_ptr<OutputBackend> OutputDriver::MakeBackend(std::int32_t mode) {
    switch (mode) {
        case omFile:
            return std::make_unique<FileOutput>(*this);
        case omCallback:
            return std::make_unique<CallbackOutput>(*this);
        case omMMSystem:
            return std::make_unique<WaveOutOutput>(*this, *openWaveOut_);
        case omDirectSound:
            return std::make_unique<SoundBufferOutput>(*this, *openSoundBuffer_);
        default:
            return nullptr;  // an unknown mode opens nothing and delivers nothing
    }
}

void OutputDriver::OpenOutput() {
    const std::int32_t mode = settings_.OutputMode;
    if (backend_) CloseOutput();  // an output left open is finished, not cut off
    cutOff_.store(false);
    outMode_.store(mode);
    backend_ = MakeBackend(mode);
}

void OutputDriver::WriteOutput(const std::uint8_t* block, std::uint32_t size) {
    if (backend_ && !seekInProgress_.load() && !cutOff_.load()) backend_->Write(block, size);
}

void OutputDriver::DrainOutput() {
    if (backend_) backend_->Drain();
}

void OutputDriver::CloseOutput() {
    isOpen_.store(false);
    if (backend_) backend_->Close();
    backend_.reset();
}

bool OutputDriver::CallOutCB(const std::uint8_t* block, std::uint32_t size) {
    // The current setting decides, not the running output's mode copy.
    if (!settings_.UseOutCB.load() && settings_.OutputMode != omCallback) return true;
    if (settings_.DataCallback == nullptr) return true;
    return CallDataCallback(settings_, block, size);
}

void OutputDriver::MonitoringStart() {
    if (!settings_.UseOutCB.load()) return;
    // A host without an action callback, or one that declines, is not asked
    // again until it turns the tap on anew.
    const auto action = settings_.ActionCallback;
    if (action == nullptr || !CallActionCallback(action, true, settings_.OutUserData))
        settings_.UseOutCB.store(false);
}

void OutputDriver::MonitoringEnd() {
    if (settings_.UseOutCB.load() && settings_.ActionCallback != nullptr)
        CallActionCallback(settings_.ActionCallback, false, settings_.OutUserData);
}

void OutputDriver::ReclaimPlayedBuffers() {
    if (backend_) backend_->ReclaimPlayedBuffers();
}

void OutputDriver::ResetWaveOut() {
    if (backend_) backend_->Reset();
}

// Only the sound device and the looping buffer have a volume; the other
// outputs answer false and set no error.
bool OutputDriver::CanSetOutputVolume(bool& leftRight) {
    switch (settings_.OutputMode) {
        case omMMSystem: return WaveOutCanSetVolume(settings_, leftRight);
        case omDirectSound: return true;  // one level for both channels; leftRight stays as it was
        default: return false;
    }
}

bool OutputDriver::SetOutputVolume(std::uint32_t volume) {
    if (settings_.OutputMode == omDirectSound) {
        // The level belongs to the buffer, which exists only while a playback has it open.
        if (openSoundBuffer_->SetVolume(volume)) return true;
        lastError_.store(errWrongMode);
        return false;
    }
    if (settings_.OutputMode != omMMSystem) return false;
    bool setFailed = false;
    const bool ok = WaveOutSetVolume(*openWaveOut_, settings_, volume, setFailed);
    if (setFailed) RecordFailure();
    return ok;
}

bool OutputDriver::GetOutputVolume(std::uint32_t& volume) {
    if (settings_.OutputMode == omDirectSound) {
        if (openSoundBuffer_->GetVolume(volume)) return true;
        lastError_.store(errWrongMode);
        return false;
    }
    return settings_.OutputMode == omMMSystem && WaveOutGetVolume(*openWaveOut_, settings_, volume);
}

}  // namespace outdrv

// The output driver: takes the PCM blocks of a playback and delivers them to
// the output chosen by OutputMode (sound device, RIFF/WAVE file, caller's
// callbacks). One driver per module instance; all four main operations run
// on the playback thread, the volume operations on the caller's thread.
//
// Failures: OpenOutput and WriteOutput store errOutput in the instance's last
// error and throw dmkit::ModuleError(errOutput). DrainOutput may throw; the
// engine ignores it. CloseOutput never throws; it stores errOutput when the
// output cannot be finished (a file whose last bytes or sizes were lost).
//
// Each output mode is an OutputBackend (file_output.h, callback_output.h,
// waveout_output.h, sound_buffer_output.h); OpenOutput creates the one of the current OutputMode
// and the other three operations go to it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "stream_settings.h"

namespace outdrv {

struct DriverOptions {
    // Pause after each block written to a file: the wave modules' documented
    // pace. A module that is not bound to it sets zero and writes at full speed.
    std::chrono::milliseconds filePausePerBlock{20};
    // Where the sound device tells of played blocks: the message queue of
    // the thread that opens the output (which then also writes, drains and
    // closes it), or a function on the device's own thread, for a module
    // that opens, writes and closes its output on different threads (never
    // two at once).
    enum class DeviceNotices { ToOpeningThread, ToFunction };
    DeviceNotices deviceNotices = DeviceNotices::ToOpeningThread;
};

// Options of a module whose conversions to a file nothing paces.
inline DriverOptions FullSpeedFileOutput() {
    DriverOptions options;
    options.filePausePerBlock = std::chrono::milliseconds{0};
    return options;
}

class OutputBackend;  // one per output mode, chosen by OpenOutput
class OpenWaveOut;    // the open sound device, shared with the volume calls
class OpenSoundBuffer;  // the open looping buffer, likewise

class OutputDriver {
public:
    OutputDriver(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError,
                 DriverOptions options = {});
    ~OutputDriver();
    OutputDriver(const OutputDriver&) = delete;
    OutputDriver& operator=(const OutputDriver&) = delete;

    void OpenOutput();
    // Drops the block at once while a seek is in progress or after a cut-off (see below).
    void WriteOutput(const std::uint8_t* block, std::uint32_t size);
    void DrainOutput();
    void CloseOutput();

    // Hands one block to the data callback when the callback output or the
    // monitoring tap is on; true when no callback is due. A callback that
    // throws counts as false.
    bool CallOutCB(const std::uint8_t* block, std::uint32_t size);

    // Sound device only (no-ops for the other outputs): take back played
    // blocks; reset the device, take back everything and count none in flight.
    void ReclaimPlayedBuffers();
    void ResetWaveOut();

    // Any thread: the playback is being stopped. Every later block is
    // dropped, a write that waits for room on the device drops its block and
    // a drain stops waiting, so that the thread that delivers comes to its
    // reset at once. Cleared by OpenOutput.
    void CutOff() { cutOff_.store(true); }
    bool cutOff() const { return cutOff_.load(); }

    // Volume of the current OutputMode setting (not the running output's).
    bool CanSetOutputVolume(bool& leftRight);
    bool SetOutputVolume(std::uint32_t volume);
    bool GetOutputVolume(std::uint32_t& volume);

    // Raised by a module while it drains the output for a seek: every block
    // written meanwhile is dropped, also one already waiting for room on
    // the sound device. Any thread.
    void SetSeekInProgress(bool raised) { seekInProgress_.store(raised); }
    bool seekInProgress() const { return seekInProgress_.load(); }

    // Raised while a request waits for the thread that drains the sound
    // device: the drain stops waiting and leaves the device as it is, so that
    // the thread can serve the request. Any thread.
    void InterruptDrain(bool raised) { drainInterrupted_.store(raised); }
    bool drainInterrupted() const { return drainInterrupted_.load(); }

    bool isOpen() const { return isOpen_.load(); }
    std::int32_t outMode() const { return outMode_.load(); }
    const DriverOptions& options() const { return options_; }

    // Monitoring notices for the device and file outputs.
    void MonitoringStart();
    void MonitoringEnd();
    [[noreturn]] void Fail(const char* what);  // errOutput, then throw
    void RecordFailure();                      // errOutput without throwing

    dmkit::StreamSettings& settings() { return settings_; }

private:
    friend class OutputBackend;  // sets isOpen once its output is open

    // The backend of an output mode; null for a mode that opens nothing.
    std::unique_ptr<OutputBackend> MakeBackend(std::int32_t mode);

    dmkit::StreamSettings& settings_;
    std::atomic<std::int32_t>& lastError_;
    DriverOptions options_;
    std::atomic<std::int32_t> outMode_{-1};
    std::atomic<bool> isOpen_{false};
    std::atomic<bool> cutOff_{false};
    std::atomic<bool> seekInProgress_{false};
    std::atomic<bool> drainInterrupted_{false};
    const std::unique_ptr<OpenWaveOut> openWaveOut_;  // outlives the backend that registers in it
    const std::unique_ptr<OpenSoundBuffer> openSoundBuffer_;  // likewise
    std::unique_ptr<OutputBackend> backend_;
};

}  // namespace outdrv

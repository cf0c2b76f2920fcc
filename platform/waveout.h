// Wave-out devices: open a device by number with a PCM format, queue blocks
// (headers) that it plays in order at the pace of the format, and learn of
// each finished block by a notice, either posted to a thread's message queue
// (MM_WOM_DONE, first parameter the device, second the header) or handed to a
// function. Reset returns every queued block at once; Close refuses with
// WAVERR_STILLPLAYING while blocks are queued. The volume is a gain applied
// to the samples, per device, left and right apart.
//
// Threads: one device is driven from one thread at a time, except SetVolume
// and GetVolume, which any thread may call. A device plays on a thread of its
// own. A notification function runs on that thread (or, for blocks returned
// by Reset, on the thread calling Reset) and must not call back into the
// device.
//
// Ownership: the caller owns every header and its data; they must stay valid
// from Write until the header's notice (or until Reset returns).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pcm_format.h"
#include "waveout_devices.h"

namespace platform {

using MmResult = std::uint32_t;
inline constexpr MmResult kMmOk = 0;
inline constexpr MmResult kMmError = 1;          // the backend failed
inline constexpr MmResult kMmBadDevice = 2;      // no device of that number
inline constexpr MmResult kMmInvalidHandle = 5;  // the device is closed
inline constexpr MmResult kMmInvalidParam = 11;
inline constexpr MmResult kWaveBadFormat = 32;
inline constexpr MmResult WAVERR_STILLPLAYING = 33;
inline constexpr MmResult kWaveUnprepared = 34;

inline constexpr std::uint32_t MM_WOM_DONE = 0x3BD;

inline constexpr std::uint32_t WAVECAPS_VOLUME = 0x0004;
inline constexpr std::uint32_t WAVECAPS_LRVOLUME = 0x0008;

// One block handed to a device.
struct WaveHeader {
    static constexpr std::uint32_t kDone = 0x1;
    static constexpr std::uint32_t kPrepared = 0x2;
    static constexpr std::uint32_t kInQueue = 0x10;

    const std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t flags = 0;        // written by the device while it holds the header
    std::uintptr_t user = 0;        // the caller's
};

class WaveOut;

// Where block-done notices go. The default sends none (a device opened only
// for its volume).
struct WaveNotify {
    enum class Kind { None, Thread, Function };
    using Function = std::function<void(WaveOut& device, std::uint32_t message, WaveHeader& header)>;

    static WaveNotify ToThread(int threadId) { return {Kind::Thread, threadId, nullptr}; }
    static WaveNotify ToFunction(Function f) { return {Kind::Function, 0, std::move(f)}; }

    Kind kind = Kind::None;
    int threadId = 0;
    Function function;
};

struct WaveOutCaps {
    std::string name;
    std::uint32_t support = 0;  // WAVECAPS_* flags
};

std::uint32_t WaveOutDeviceCount();
MmResult WaveOutGetCaps(int deviceNumber, WaveOutCaps& caps);

class PcmSink;

class WaveOut {
public:
    // deviceNumber WAVE_MAPPER (-1) opens the default device. A thread
    // notice needs a thread that owns a message queue (kMmInvalidParam
    // otherwise); a format the device cannot play gives kWaveBadFormat.
    static MmResult Open(std::unique_ptr<WaveOut>& device, int deviceNumber, const PcmFormat& format,
                         WaveNotify notify = {});

    // A device that was not closed is reset and closed.
    ~WaveOut();
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    MmResult Prepare(WaveHeader& header);
    MmResult Unprepare(WaveHeader& header);  // WAVERR_STILLPLAYING while queued
    MmResult Write(WaveHeader& header);      // kWaveUnprepared unless prepared
    // Stops playing and returns every queued block, each marked done with its
    // notice sent, before it returns.
    MmResult Reset();
    // WAVERR_STILLPLAYING while blocks are queued; otherwise lets the sound
    // still buffered play out and closes. Afterwards every call but the
    // destructor answers kMmInvalidHandle.
    MmResult Close();

    MmResult SetVolume(std::uint32_t volume);  // low 16 bits left, high 16 bits right
    MmResult GetVolume(std::uint32_t& volume) const;

    const PcmFormat& format() const;
    const WaveOutDeviceInfo& device() const;

    class Impl;

private:
    explicit WaveOut(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

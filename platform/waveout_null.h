// The null wave-out device, offered when DMOD_WAVEOUT=null: plays nothing,
// but takes each block at the real-time pace of its format, so that tests
// and checks on a machine without sound run the real playback path. While
// recording is on it keeps what it was given: per open, the format, the
// bytes played in order (after the volume gain), each piece with its volume
// and time, the bytes queued, the most blocks ever queued at once and the
// resets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pcm_format.h"
#include "pcm_sink.h"
#include "waveout_devices.h"

namespace platform {

WaveOutDeviceInfo NullDeviceInfo();
std::unique_ptr<PcmSink> OpenNullSink(const PcmFormat& format);

namespace null_device {

using Clock = std::chrono::steady_clock;

struct Piece {
    std::uint32_t bytes = 0;
    std::uint32_t volume = 0;
    Clock::time_point start;
    Clock::time_point end;
};

struct Session {  // one open of the null device
    PcmFormat format;
    std::vector<std::uint8_t> bytes;  // what it played
    std::vector<Piece> pieces;
    std::uint64_t bytesQueued = 0;     // what it was given
    std::size_t maxQueued = 0;         // blocks
    std::uint32_t resets = 0;
    bool closed = false;
};

// Forgets what was recorded and records every later open; off at start, so
// that a long playback to the null device does not pile up its bytes.
void StartRecording();
void StopRecording();
// A copy of the sessions recorded so far, in the order they were opened.
std::vector<Session> Recording();

}  // namespace null_device
}  // namespace platform

// One open output stream of a wave-out backend (ALSA, null): what the device
// thread of a WaveOut plays its blocks into, piece by piece.
//
// Only the device thread calls Play, Discard and Finish; Interrupt may come
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class PcmSink {
public:
    enum class PlayResult { Played, Interrupted, Failed };

    virtual ~PcmSink() = default;

    // Plays size bytes, already scaled by the device volume (volume is passed
    // for the record only). Returns once the backend has taken them at the
    // pace of the format, early after Interrupt, or Failed when the backend
    // broke down.
    virtual PlayResult Play(const std::uint8_t* data, std::size_t size, std::uint32_t volume) = 0;
    // Ends a Play in progress soon; the sink stays interrupted until Discard.
    virtual void Interrupt() = 0;
    // Drops sound still buffered (a reset) and clears the interruption.
    virtual void Discard() = 0;
    // Lets buffered sound play out, within a bounded time (a close).
    virtual void Finish() = 0;
    // A block of bytes was queued, making blocks queued in all; for sinks
    // that keep a record.
    virtual void NoteBlockQueued(std::size_t /*bytes*/, std::size_t /*blocks*/) {}
};

}  // namespace platform

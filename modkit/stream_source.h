// What the playback engine reads from: a module's decoded stream, with the
// module's own position arithmetic (exact milliseconds of whole frames in
// our modules). Called on the playback thread only.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace dmkit {

// Thrown by a module's duration while its stream cannot tell it yet (one
// read front to back, before its end): DmGetSize answers -1 without setting
// an error, since nothing failed.
class LengthUnknown : public std::runtime_error {
public:
    LengthUnknown() : std::runtime_error("length not known yet") {}
};

class StreamSource {
public:
    virtual ~StreamSource() = default;

    // Bytes of the next block, at most maxBlock; 0 when the data has ended.
    // May throw (a failing size query): the engine treats that as the end.
    virtual std::uint32_t NextBlockSize(std::uint32_t maxBlock) = 0;
    // The stream position in milliseconds, compared with the limits.
    virtual std::uint32_t PositionMs() = 0;
    // Reads up to size bytes; returns how many bytes to deliver, 0 at the end
    // or on a failure (which ends the playback like the end of the data).
    virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) = 0;
    // Moves to ms; false (and nothing moved) when it cannot be reached.
    virtual bool SeekMs(std::uint32_t ms) = 0;
    // Back to the start of the audio data, position 0.
    virtual void Rewind() = 0;
};

}  // namespace dmkit

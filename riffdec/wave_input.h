// The wave module's input: opens the file or the caller's stream, walks the
// RIFF/WAVE header to the PCM format and the audio data, and reads, sizes,
// positions and seeks within the audio data. Positions, durations and
// limits are exact milliseconds over whole frames, as in the other modules.
//
// A data chunk that declares more bytes than the stream holds (a file cut
// off) plays the whole frames that are there and then ends with errInput as
// the last error; its duration stays the length the header declares. A data
// size of 0 or 0xFFFFFFFF (a writer that streamed and never came back to
// patch it) means the data runs to the end of the stream.
//
// Threads: Open, ParseWaveHeader and Close run on the caller's thread while
// no playback runs; the StreamSource operations on the playback thread.
// Tell, Size and DurationMs may be asked from the caller's thread while
// playing (through the caller's seek and size callbacks for callback input).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_stream.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace riffdec {

class WaveInput final : public dmkit::StreamSource {
public:
    WaveInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : s_(settings), lastError_(lastError) {}
    ~WaveInput() override { Close(); }

    void Open();             // throws ModuleError on failure
    bool ParseWaveHeader();  // true: PCM format (plain or extensible) and audio data found
    void Rewind() override;
    bool ReadExact(std::uint8_t* buffer, std::uint32_t n);
    // Bytes of audio data there are to play; throws when the size query fails.
    std::uint64_t Size();
    std::uint64_t Tell();  // byte position within the audio data
    // The length the header declares (what the stream holds when it streams).
    std::uint32_t DurationMs();
    bool SeekMs(std::uint32_t ms) override;
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    std::uint64_t dataOffset() const { return dataOffset_; }
    std::uint32_t declaredSize() const { return declaredSize_; }

    // StreamSource. Blocks stop at the end limit.
    std::uint32_t NextBlockSize(std::uint32_t maxBlock) override;
    std::uint32_t PositionMs() override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) override;

private:
    // The audio data as the stream holds it now.
    struct Extent {
        std::uint64_t playable;  // bytes to play
        bool cutOff;             // fewer than the header declares
    };
    Extent DataExtent();
    // Takes the format fields; valid tells whether the chunk had them. False: a short read.
    bool ParseFmt(std::uint32_t size, bool& valid);
    std::uint64_t FrameBytes() const;
    std::uint64_t ByteOfFrame(std::uint64_t frame) const;  // saturates
    std::uint32_t MsAtByte(std::uint64_t byte) const;

    dmkit::StreamSettings& s_;
    std::atomic<std::int32_t>& lastError_;
    std::unique_ptr<ByteStream> stream_;
    std::uint64_t dataOffset_ = 0;
    std::uint32_t declaredSize_ = 0;
    bool streamed_ = false;       // the data runs to the end of the stream
    std::uint64_t fileHeld_ = 0;  // file input: data bytes the file holds
};

}  // namespace riffdec

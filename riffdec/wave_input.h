// The wave module's input: opens the file or the caller's stream, walks the
// RIFF/WAVE header to the PCM format and the audio data, and reads, sizes,
// positions and seeks within the audio data. Positions and durations are
// whole seconds expressed in milliseconds.
#pragma once

#include <cstdint>
#include <memory>

#include "byte_stream.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace riffdec {

// Bytes to milliseconds, whole seconds: ((bytes / bits) * 8 / rate / channels) * 1000.
std::uint32_t BytesToMs(std::uint32_t bytes, const dmkit::StreamSettings& s);

class WaveInput final : public dmkit::StreamSource {
public:
    explicit WaveInput(dmkit::StreamSettings& settings) : s_(settings) {}
    ~WaveInput() override { Close(); }

    void Open();             // throws ModuleError on failure
    bool ParseWaveHeader();  // true: PCM format and audio data found
    void Rewind() override;
    bool ReadExact(std::uint8_t* buffer, std::uint32_t n);
    std::uint32_t Size();    // bytes of audio data; throws when the size query fails
    std::uint32_t Tell();    // byte position within the audio data
    bool SeekMs(std::uint32_t ms) override;
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    std::uint32_t dataOffset() const { return dataOffset_; }
    std::uint32_t dataSize() const { return dataSize_; }

    // StreamSource
    std::uint32_t NextBlockSize(std::uint32_t maxBlock) override;
    std::uint32_t PositionMs() override { return BytesToMs(Tell(), s_); }
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) override;

private:
    dmkit::StreamSettings& s_;
    std::unique_ptr<ByteStream> stream_;
    std::uint32_t dataOffset_ = 0;
    std::uint32_t dataSize_ = 0;
};

}  // namespace riffdec

// Writes a PCM RIFF/WAVE file: a 46-byte header (an 18-byte "fmt " chunk) with
// both sizes 0 while the data streams in, then at Finish the pad byte after
// odd data and the real sizes patched in.
#pragma once

#include <cstdint>
#include <string>

#include "buffered_file.h"

namespace outdrv {

// The fields of the "fmt " chunk.
struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// The header fields for a stream: the rate goes in unchanged (only the sound
// device is limited), the byte rate is (channels x bits x rate) / 8 in 32 bits.
WavFormat WavFormatFor(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits);

class WavWriter {
public:
    static constexpr std::uint32_t kHeaderSize = 46;
    // Largest data size whose RIFF size (38 + data + pad byte) still fits in 32 bits.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderSize - 8) - 1;

    explicit WavWriter(std::uint64_t maxDataBytes = kMaxDataBytes) : maxDataBytes_(maxDataBytes) {}

    // Creates (or truncates) the file and writes the header with zero sizes.
    bool Open(const std::string& path, const WavFormat& format);
    // False when the file cannot take the block: a write failed, or the data
    // would outgrow what the header's sizes can count (nothing of it is written).
    bool Append(const std::uint8_t* block, std::uint32_t size);
    // Pads, writes out the buffer, patches both sizes and closes; each step only
    // after the one before succeeded. After a lost write (a full disk) the
    // sizes describe the whole frames that did reach the file, where the file
    // still takes that patch, and the answer is false. The file is closed in
    // any case.
    bool Finish();

    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    void DescribeWhatReachedTheFile();

    BufferedFile file_;
    std::uint64_t maxDataBytes_;
    std::uint64_t dataBytes_ = 0;    // taken
    std::uint64_t handedBytes_ = 0;  // given to the file, a failed block included
    std::uint16_t blockAlign_ = 1;
};

}  // namespace outdrv

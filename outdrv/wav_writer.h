// Writes a PCM RIFF/WAVE file: the header with both sizes 0 while the data
// streams in, then at Finish the pad byte after odd data and the real sizes
// patched in.
//
// The header: a plain 18-byte "fmt " chunk (46 bytes in all) for mono and
// stereo of 8 and 16 bits; WAVE_FORMAT_EXTENSIBLE (a 40-byte "fmt " chunk
// with the valid bits and the speaker mask) for more channels or bits, so
// that players know the layout. When the data may outgrow the 32-bit sizes,
// a 28-byte "JUNK" chunk ahead of "fmt " keeps room for a "ds64" chunk: a
// file whose data did outgrow them becomes RF64 at Finish (EBU Tech 3306),
// one that did not stays RIFF with the JUNK chunk in it. A stream that cannot
// seek back (a pipe) gets the sizes that readers take as "up to the end of
// the data", 0xFFFFFFFF, as ffmpeg writes them to a pipe, and no patch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buffered_file.h"

namespace outdrv {

// The fields of the "fmt " chunk.
struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;  // per sample as stored (whole bytes when extensible)
    bool extensible = false;
    std::uint16_t validBitsPerSample = 0;  // extensible only
    std::uint32_t channelMask = 0;         // extensible only; 0: no speaker assigned
};

// The header fields for a stream. Mono and stereo of up to 16 bits: plain
// PCM, the rate unchanged (only the sound device is limited), the byte rate
// (channels x bits x rate) / 8 in 32 bits. Otherwise extensible integer PCM
// with samples in whole bytes and the speaker mask of DefaultChannelMask.
WavFormat WavFormatFor(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits);

// The speakers that decoders put the channels of a stream of this many on, in
// WAV order: mono centre, stereo, 3.0, quad, 5.0, 5.1, 6.1 and 7.1 (as Vorbis,
// Opus and FLAC lay them out, and as ffmpeg writes them for 5 channels and
// more); 0 for other counts.
std::uint32_t DefaultChannelMask(std::uint32_t channels);

// The data bytes of a stream of lengthMs (a byte over, for the rounding);
// nothing when the length is not known.
std::optional<std::uint64_t> ExpectedDataBytes(std::optional<std::uint32_t> lengthMs, const WavFormat& format);

class WavWriter {
public:
    static constexpr std::uint32_t kPlainHeaderSize = 46;
    static constexpr std::uint64_t kMaxSize32 = 0xFFFFFFFFull;

    // maxSize32 is the largest value a 32-bit size field takes (lowered by tests).
    explicit WavWriter(std::uint64_t maxSize32 = kMaxSize32) : maxSize32_(maxSize32) {}

    // Whether data of about this many bytes (nothing: not known) may outgrow
    // the 32-bit sizes, allowing for a length estimated a quarter short.
    bool MayOutgrowRiff(std::optional<std::uint64_t> expectedDataBytes) const;

    // Creates (or truncates) the file and writes the header with zero sizes;
    // reserveDs64 keeps room for the 64-bit sizes.
    bool Open(const std::string& path, const WavFormat& format, bool reserveDs64 = false);
    // The same into an open descriptor, which the writer takes over (closed
    // at Finish). canSeekBack: the descriptor is a file at its start, whose
    // header Finish patches; otherwise the header has the streaming sizes.
    bool Open(int fd, const WavFormat& format, bool canSeekBack, bool reserveDs64 = false);
    // The size of the header Open writes for this format.
    static std::uint32_t HeaderSizeFor(const WavFormat& format, bool reserveDs64);
    // Counts the first bytes of data as written: the caller wrote them at
    // headerSize() on through a descriptor of its own (several writers at
    // once, each at its offset). Later Appends follow them. Only on a file
    // that can seek back and before any Append; false when the sizes cannot
    // count them or the file cannot move past them.
    bool SkipData(std::uint64_t bytes);
    // False when the file cannot take the block: a write failed, or the data
    // would outgrow what the header's sizes can count (nothing of it is written).
    bool Append(const std::uint8_t* block, std::uint32_t size);
    // Pads, writes out the buffer, patches the sizes and closes; each step only
    // after the one before succeeded. After a lost write (a full disk) the
    // sizes describe the whole frames that did reach the file, where the file
    // still takes that patch, and the answer is false. The file is closed in
    // any case.
    bool Finish();

    std::uint64_t dataBytes() const { return dataBytes_; }
    std::uint32_t headerSize() const { return headerSize_; }

private:
    struct Patch {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // RIFF size for n data bytes: the header after the size field, the data
    // and the pad byte after odd data.
    std::uint64_t RiffSizeFor(std::uint64_t n) const { return headerSize_ - 8 + n + (n & 1u); }
    // The writes that put these sizes in the header, the "RF64" id last.
    std::vector<Patch> SizePatches(std::uint64_t dataSize, std::uint64_t riffSize) const;
    void DescribeWhatReachedTheFile();
    bool WriteHeader(const WavFormat& format, bool reserveDs64);

    BufferedFile file_;
    std::uint64_t maxSize32_;
    std::uint32_t headerSize_ = kPlainHeaderSize;
    bool ds64Reserved_ = false;
    bool streaming_ = false;  // the header keeps its streaming sizes
    std::uint64_t dataBytes_ = 0;    // taken
    std::uint64_t handedBytes_ = 0;  // given to the file, a failed block included
    std::uint16_t blockAlign_ = 1;
};

}  // namespace outdrv

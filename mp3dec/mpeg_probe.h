// Whether a stream is MPEG audio, judged by its start: after any ID3v2 tags
// (and zero padding) the data opens with an MPEG audio frame header, and the
// next frame's header follows where the first frame ends. libmpg123 itself
// searches far into any data for something that looks like a frame, so
// without this a WAV or Ogg file would decode as noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mp3dec {

struct MpegFrameHeader {
    int version = 0;  // 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5
    int layer = 0;    // 1 to 3
    std::uint32_t bitrate = 0;  // bits per second; 0 for free format
    std::uint32_t rate = 0;
    bool padding = false;
    bool mono = false;

    // The frame's bytes, header included; 0 for free format.
    std::size_t FrameBytes() const;
    // Same stream: version, layer and rate agree.
    bool Matches(const MpegFrameHeader& other) const;
};

// The header at the start of bytes (4 bytes at least); nothing when they do
// not hold one.
std::optional<MpegFrameHeader> ParseFrameHeader(const std::uint8_t* bytes, std::size_t size);

struct MpegStart {
    std::int64_t audioOffset = 0;  // where the first frame starts
    MpegFrameHeader first;
    // The first frame is a Xing, Info or VBRI header, which states the length
    // ("Info": LAME's name for it in a constant bit rate stream).
    enum class LengthHeader { None, Xing, Info, Vbri } lengthHeader = LengthHeader::None;
    bool statesLength() const { return lengthHeader != LengthHeader::None; }
};

// Up to n bytes of the stream at offset (fewer at its end).
using ReadAt = std::function<std::vector<std::uint8_t>(std::int64_t offset, std::size_t n)>;

// The start of the MPEG audio in a stream; nothing when it is not MPEG audio.
std::optional<MpegStart> ProbeMpegStart(const ReadAt& readAt);

}  // namespace mp3dec

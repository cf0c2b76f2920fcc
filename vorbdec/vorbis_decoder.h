// One Ogg Vorbis stream decoded by libvorbisfile into 16-bit signed
// little-endian interleaved PCM, exactly as the library gives it.
//
// A chain of links plays on while the links keep the first link's channels
// and rate; the first link in another format ends the data. A hole in the
// data (a lost or corrupt page) is skipped; any other decoder error ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <vorbis/vorbisfile.h>

#include "byte_source.h"

namespace vorbdec {

struct VorbisFormat {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t nominalBitrate = 0;  // 0 when the stream names none

    std::uint32_t FrameBytes() const { return channels * 2; }
};

class VorbisDecoder {
public:
    // Starts decoding source from its current offset (the stream's start).
    // Throws ModuleError(errInput) when the stream is not Ogg Vorbis.
    explicit VorbisDecoder(ByteSource& source);
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    const VorbisFormat& format() const { return format_; }
    bool seekable() const { return seekable_; }
    // Frames of the links that play (see above); nothing for a stream that
    // cannot seek, whose length is known only at its end.
    std::optional<std::uint64_t> PlayableFrames() const { return playableFrames_; }
    vorbis_comment* Comments();  // the first link's

    // Decodes up to n bytes (at least one frame) and returns how many arrived,
    // whole frames; 0 once the data has ended, until the next seek.
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n);
    // Moves to frame (seekable streams only); false when the move failed.
    bool SeekFrame(std::uint64_t frame);

private:
    bool SameFormatAsFirst(const vorbis_info* info) const;

    OggVorbis_File file_{};
    VorbisFormat format_;
    bool seekable_ = false;
    std::optional<std::uint64_t> playableFrames_;
    int link_ = 0;  // the link whose format was last checked
    bool ended_ = false;
};

}  // namespace vorbdec

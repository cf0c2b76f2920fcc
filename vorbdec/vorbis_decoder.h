// One Ogg Vorbis stream decoded by libvorbisfile into 16-bit signed
// little-endian interleaved PCM, channels in WAV order.
//
// The links of a chain play on while they keep the first link's channels and
// rate and libvorbis can set up a decoder for them; the first link that does
// not ends the data, and the rest of the stream cannot be delivered. A hole
// in the data (a lost or corrupt page) is skipped; any other decoder error
// also ends the data short of the stream's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <vorbis/vorbisfile.h>

#include "byte_source.h"
#include "decoded_stream.h"

namespace vorbdec {

struct VorbisFormat {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t nominalBitrate = 0;  // 0 when the stream names none

    std::uint32_t FrameBytes() const { return channels * 2; }
};

class VorbisDecoder final : public dmkit::PcmDecoder {
public:
    // Starts decoding source from its current offset (the stream's start), at
    // the first sample. Throws ModuleError(errInput) when the stream is not Ogg
    // Vorbis or its first link cannot be decoded.
    explicit VorbisDecoder(ByteSource& source);
    ~VorbisDecoder() override;
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    const VorbisFormat& format() const { return format_; }
    vorbis_comment* Comments();  // the first link's

    // PcmDecoder. The playable frames are those of the links that play (see
    // above), unknown for a stream that cannot seek until its end; more
    // follows them when a seekable stream goes on after its playable links.
    // The data ends short on another format, a link that cannot be decoded
    // or a decoder error.
    std::uint32_t Channels() const override { return format_.channels; }
    std::uint32_t Rate() const override { return format_.rate; }
    std::uint32_t Bits() const override { return 16; }
    bool Seekable() const override { return seekable_; }
    std::optional<std::uint64_t> PlayableFrames() const override { return playableFrames_; }
    bool MoreAfterPlayable() const override { return moreAfterPlayable_; }
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override;
    bool EndedShort() const override { return endedShort_; }
    bool SeekFrame(std::uint64_t frame) override;

private:
    bool SameFormatAsFirst(const vorbis_info* info) const;
    void CheckLinkDecoders();

    OggVorbis_File file_{};
    VorbisFormat format_;
    bool seekable_ = false;
    std::optional<std::uint64_t> playableFrames_;
    bool moreAfterPlayable_ = false;
    int link_ = 0;  // the link whose format was last checked
    bool ended_ = false;
    bool endedShort_ = false;
};

}  // namespace vorbdec

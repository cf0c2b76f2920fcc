// One Ogg Opus stream decoded by libopusfile into 48 kHz 16-bit signed
// little-endian interleaved PCM, channels in WAV order, with the pre-skip,
// the end trim and the header's output gain applied, and without dither (the
// same samples as the reference tool's undithered decode).
//
// Every link of a chain plays, in the first link's channel count and layout
// (link_layout.h says how another layout is brought into it). A hole in the
// data (a lost or corrupt page) is skipped; any other decoder error ends the
// data short of the stream's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <opusfile.h>

#include "byte_input.h"
#include "decoded_stream.h"

namespace opusdec {

struct OpusFormat {
    static constexpr std::uint32_t kRate = 48000;  // what every Opus stream decodes at
    static constexpr std::uint32_t kMaxChannels = 8;  // the layouts WAV names

    std::uint32_t channels = 0;
    std::uint32_t bitRate = 0;  // the first link's average; 0 when unknown (a stream)

    std::uint32_t FrameBytes() const { return channels * 2; }
};

class OpusFileDecoder final : public dmkit::PcmDecoder {
public:
    // Starts decoding source from its current offset (the stream's start), at
    // the first sample. Throws ModuleError(errInput) when the stream is not Ogg
    // Opus, or its first link has more than 8 channels.
    explicit OpusFileDecoder(dmkit::ByteSource& source);
    ~OpusFileDecoder() override;
    OpusFileDecoder(const OpusFileDecoder&) = delete;
    OpusFileDecoder& operator=(const OpusFileDecoder&) = delete;

    const OpusFormat& format() const { return format_; }
    const OpusTags* Tags() const;  // the first link's

    // PcmDecoder. The playable frames are those of all links, unknown for a
    // stream that cannot seek until its end. The data ends short on a decoder error.
    std::uint32_t Channels() const override { return format_.channels; }
    std::uint32_t Rate() const override { return OpusFormat::kRate; }
    std::uint32_t Bits() const override { return 16; }
    bool Seekable() const override { return seekable_; }
    std::optional<std::uint64_t> PlayableFrames() const override { return totalFrames_; }
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override;
    bool EndedShort() const override { return endedShort_; }
    bool SeekFrame(std::uint64_t frame) override;

private:
    // Decodes the next piece into pending_; false at the end of the data.
    bool DecodeMore();

    OggOpusFile* file_ = nullptr;
    OpusFormat format_;
    bool seekable_ = false;
    std::optional<std::uint64_t> totalFrames_;
    std::vector<opus_int16> decoded_;  // one read of libopusfile, any link's channels
    std::vector<std::int16_t> pending_;  // decoded frames in the output layout, not yet handed out
    std::size_t pendingAt_ = 0;          // samples of pending_ handed out
    bool ended_ = false;
    bool endedShort_ = false;
};

}  // namespace opusdec

// The first audio stream of a file or a caller's byte stream, decoded by
// FFmpeg into interleaved PCM (pcm_format.h), with its length, bit rate,
// tags and exact-sample seeking.
//
// Positions count sample frames of the delivered PCM from its first sample:
// the PCM is what "ffmpeg -i IN -f s16le" writes for the same stream (or
// s24le/s32le for a lossless source kept at its depth), frame for frame.
//
// Damaged frames are skipped as ffmpeg skips them; data that cannot be
// demuxed any further ends the stream. Only a source that fails to read, or a
// decoder that fails for good, throws.
//
// Where ffmpeg differs, the PCM is what the container states: an MP4 ends
// where its edit list says (ffmpeg keeps the encoder's padding there), and
// each link of a chained Ogg file is decoded with its own headers (ffmpeg
// decodes a link of another channel count to noise), then converted to the
// first link's rate and layout.
//
// Threads: one thread at a time; info() may be read from any thread, since
// nothing changes it after the open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "pcm_format.h"

namespace ffmedia {

struct OpenOptions {
    // The demuxers FFmpeg may pick, comma-separated ("asf"); null: any it recognises.
    const char* formats = nullptr;
    SampleDepth depth = SampleDepth::Pcm16;
};

struct StreamInfo {
    PcmFormat pcm;
    // How long the stream plays by what its container states (where the
    // container counts samples exactly: to the sample); nothing when it
    // states nothing.
    std::optional<std::uint32_t> durationMs;
    // Bits per second of the file (or of the stream when the file says
    // nothing); 0 when unknown.
    std::uint32_t bitRate = 0;
    bool seekable = false;  // the source can seek, so every position can be reached
    bool lossless = false;
    std::string codec;      // FFmpeg's decoder name ("wmav2")
    std::string container;  // FFmpeg's demuxer name ("asf")
};

class MediaDecoder {
public:
    // Opens the source and decodes up to its first audio frame. Throws
    // MediaError(NotAudio) when it holds no audio FFmpeg decodes,
    // MediaError(Io) when it cannot be read.
    static std::unique_ptr<MediaDecoder> Open(std::unique_ptr<ByteSource> source, const OpenOptions& options);
    static std::unique_ptr<MediaDecoder> OpenFile(const std::string& path, const OpenOptions& options);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    const StreamInfo& info() const;
    // The first value of a tag, the container's before the stream's; key
    // compared without case. FFmpeg's own names ("artist", "album").
    std::optional<std::string> Tag(std::string_view key) const;
    std::vector<std::pair<std::string, std::string>> Tags() const;

    // The next piece of PCM, at most maxBytes (at least one sample frame)
    // and never more than one decoded frame: whole sample frames, valid
    // until the next call. Empty at the end of the stream.
    std::span<const std::uint8_t> NextBlock(std::size_t maxBytes);
    // Fills out with up to n bytes of whole sample frames across decoded
    // frames; fewer only at the end.
    std::size_t Read(std::uint8_t* out, std::size_t n);

    // The sample frame the next byte of PCM belongs to.
    std::uint64_t frame() const;
    // Once the PCM has ended: whether the data ended before its container
    // said it would (a cut file: a FLAC, WAV or MP3 with a Xing header whose
    // count is not reached, an Ogg file whose last page does not close its
    // stream). Damaged frames skipped on the way do not count.
    bool EndedShort() const;
    // Moves so that the next PCM starts at frame exactly. A source that
    // cannot seek moves forward only, by decoding. False when frame lies
    // past the end or cannot be reached; the position is then where it was
    // (for a source that cannot seek: at the end, once decoded past).
    // From the start the PCM is the same as the first time; after a move
    // into the middle it is the same as well, except where a decoder's
    // output hangs on everything it decoded before (the noise filling of
    // WMA 1 and 2 draws from one running generator): there the samples
    // differ by that noise, in place.
    bool SeekFrame(std::uint64_t frame);

    struct Impl;

private:
    explicit MediaDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ffmedia

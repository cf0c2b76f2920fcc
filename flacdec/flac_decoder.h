// One FLAC stream, native or in Ogg, decoded by libFLAC into WAV PCM at the
// source's depth (pcm_packing.h), channels in FLAC's order, which for 1 to 8
// channels is already the WAV order of the default speaker masks.
//
// The decoder is pulled: each ReadPcm decodes frames as it needs them.
// Besides the data it tells what the stream says about itself (STREAMINFO's
// length and MD5 signature) and whether the data kept to it: frames the
// library found damaged, and, for a stream decoded whole from its first
// sample, whether the MD5 signature of the decoded samples matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include "byte_input.h"

namespace flacdec {

struct FlacFormat {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t sourceBits = 0;  // 4 to 32
    std::uint32_t bits = 0;        // the word each sample takes: 8, 16, 24 or 32
    std::uint64_t totalFrames = 0; // 0: STREAMINFO does not know
    std::uint32_t averageBitrate = 0;  // 0 when the stream's size or length is unknown

    std::uint32_t FrameBytes() const { return channels * bits / 8; }
};

class FlacDecoder {
public:
    // Starts decoding source from its current offset (the stream's start) and
    // reads the metadata. Throws ModuleError(errInput) when the stream is not
    // FLAC (native, or Ogg FLAC) or has no usable STREAMINFO.
    explicit FlacDecoder(dmkit::ByteSource& source);
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    const FlacFormat& format() const { return format_; }
    bool seekable() const { return seekable_; }
    // The Vorbis comment block; null when the stream has none.
    const FLAC__StreamMetadata* Comments() const { return comments_; }

    // Decodes up to n bytes (at least one frame) and returns how many arrived,
    // whole frames; 0 once the data has ended (the end of the stream, or a
    // failure), until the next seek.
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n);
    // Moves to frame (seekable streams only); false when the move failed, and
    // the position is then undefined until the next successful seek.
    bool SeekFrame(std::uint64_t frame);

    // Whether the library reported a damaged frame (its samples come as silence or not at all).
    bool Damaged() const { return damaged_; }
    // Once every frame of the stream was decoded from the first sample on,
    // without a seek: whether the samples' MD5 signature differs from
    // STREAMINFO's (false when STREAMINFO has none). Ends the decoding.
    bool Md5Mismatch();

private:
    static FLAC__StreamDecoderReadStatus OnRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                void* self);
    static FLAC__StreamDecoderSeekStatus OnSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self);
    static FLAC__StreamDecoderTellStatus OnTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self);
    static FLAC__StreamDecoderLengthStatus OnLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* self);
    static FLAC__bool OnEof(const FLAC__StreamDecoder*, void* self);
    static FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self);
    static void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    static void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self);

    void Start(bool ogg);
    void Release();
    bool DecodedWhole() const;

    dmkit::ByteSource& source_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    FlacFormat format_;
    bool seekable_ = false;
    std::int64_t size_ = -1;  // bytes, when the source can tell
    std::vector<std::uint8_t> head_;  // the stream's first bytes, read to tell its kind
    std::size_t headAt_ = 0;          // how many of them the library has had
    bool sourceEnded_ = false;
    bool hasStreamInfo_ = false;
    bool hasMd5_ = false;
    FLAC__StreamMetadata* comments_ = nullptr;  // our copy

    std::vector<std::uint8_t> pending_;  // the decoded frame not yet handed out
    std::size_t pendingAt_ = 0;
    bool ended_ = false;
    bool finished_ = false;     // Md5Mismatch ended the decoding
    bool md5Mismatch_ = false;
    bool damaged_ = false;
    bool seeked_ = false;       // since the start: the MD5 signature no longer applies
    std::uint64_t decodedFrames_ = 0;  // written by the library since the start
};

}  // namespace flacdec

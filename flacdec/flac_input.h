// The FLAC module's input: opens the file or the caller's stream, starts the
// decoder, and serves the playback engine blocks of PCM with positions,
// limits and seeks in exact milliseconds.
//
// The length is STREAMINFO's sample count; a stream whose STREAMINFO leaves
// it at 0 tells its length only at its end. When the data ends short of that
// length, when the decoder met damaged frames, or when a playback that
// decoded the whole stream from its first sample finds that the samples do
// not match STREAMINFO's MD5 signature, the input records errInput as the
// last error, so that the playback ends with it, and the playable length
// becomes the time reached.
//
// Threads: Open, StartDecoder and Close run on the caller's thread while no
// playback runs; the StreamSource operations on the playback thread (the
// rewind at the end of a playback starts a new decoder). DurationMs,
// DecoderStarted and format may be asked from the caller's thread during
// playback and read only atomics and the format kept here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_input.h"
#include "flac_decoder.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace flacdec {

class FlacInput final : public dmkit::StreamSource {
public:
    FlacInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : s_(settings), lastError_(lastError) {}
    ~FlacInput() override;

    void Open();  // throws ModuleError
    // Restarts decoding at the start of the stream and stores the format in
    // the settings; throws ModuleError(errInput) for a stream that is not
    // FLAC (or a stream that cannot seek and was read before).
    void StartDecoder();
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    bool DecoderStarted() const { return started_.load(); }

    const FlacFormat& format() const { return format_; }
    // The Vorbis comment block of the stream just started; null when it has none.
    const FLAC__StreamMetadata* Comments() const { return decoder_ ? decoder_->Comments() : nullptr; }
    // The playable length (the time reached once the data ended short);
    // throws dmkit::LengthUnknown while it is unknown.
    std::uint32_t DurationMs() const;

    // StreamSource. Blocks hold whole frames and stop at the end limit.
    std::uint32_t NextBlockSize(std::uint32_t maxBlock) override;
    std::uint32_t PositionMs() override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) override;
    // Lands on the first frame at or after ms. A stream that cannot seek moves
    // forward only, by decoding. Before the first block of a playback (the
    // move to the start limit) a target at or past the end lands on the end,
    // so that the playback ends instead of waiting below the limit.
    bool SeekMs(std::uint32_t ms) override;
    void Rewind() override;

private:
    static constexpr std::int64_t kUnknownLength = -1;

    void StartAtFirstFrame();  // a new decoder from the source's start
    bool SkipForward(std::uint64_t frames);  // decodes and drops; false at the end
    void MoveToEnd();
    // The data has ended at frame_: the stream's length when no length was
    // known; errInput when it ended short of the length or was found damaged.
    void NoteEnd(bool reachedLength);

    dmkit::StreamSettings& s_;
    std::atomic<std::int32_t>& lastError_;
    std::unique_ptr<dmkit::ByteSource> source_;
    std::unique_ptr<FlacDecoder> decoder_;
    FlacFormat format_;
    std::atomic<bool> started_{false};
    std::atomic<std::int64_t> lengthFrames_{kUnknownLength};
    // Playback thread (and the caller's thread while none runs).
    std::uint64_t frame_ = 0;
    bool ended_ = false;
    bool atPlaybackStart_ = true;
};

}  // namespace flacdec

// The Ogg Vorbis module's input: opens the file or the caller's stream,
// starts the decoder, and serves the playback engine blocks of PCM with
// positions, limits and seeks in exact milliseconds.
//
// When the data ends short of the stream's end (a later link in another
// format, a link that cannot be decoded) the rest cannot go out through an
// output opened for the first format: the input records errInput as the last
// error, so that the playback ends with it, and the playable length becomes
// the time reached. So does a stream cut short: one whose last whole page is
// not an end-of-stream page (the stream's own word on where it ends).
//
// Threads: Open, StartDecoder and Close run on the caller's thread while no
// playback runs; the StreamSource operations on the playback thread.
// DurationMs may be asked from the caller's thread during playback and reads
// only atomics and the format.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_source.h"
#include "ogg_end_check.h"
#include "stream_settings.h"
#include "stream_source.h"
#include "vorbis_decoder.h"

namespace vorbdec {

class VorbisInput final : public dmkit::StreamSource {
public:
    VorbisInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : s_(settings), lastError_(lastError) {}
    ~VorbisInput() override;

    void Open();  // throws ModuleError
    // Restarts decoding at the start of the stream and stores the format in
    // the settings; throws ModuleError(errInput) for a stream that is not Ogg
    // Vorbis (or a stream that cannot seek and was read before).
    void StartDecoder();
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    bool DecoderStarted() const { return decoder_ != nullptr; }

    const VorbisFormat& format() const { return decoder_->format(); }
    vorbis_comment* Comments() { return decoder_->Comments(); }
    // The playable length (the time reached once the data ended short);
    // throws dmkit::LengthUnknown while it is unknown (a stream that cannot
    // seek, before its end).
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

    bool SkipForward(std::uint64_t frames);  // decodes and drops; false at the end
    void MoveToEnd();
    void NoteEnd(bool endedShort);
    bool CutShort() const { return endCheck_ && !endCheck_->EndsWithEndOfStream(); }

    dmkit::StreamSettings& s_;
    std::atomic<std::int32_t>& lastError_;
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<dmkit::OggEndCheck> endCheck_;
    std::unique_ptr<dmkit::CheckedSource> checked_;  // what a stream read front to back is decoded from
    std::unique_ptr<VorbisDecoder> decoder_;
    std::atomic<std::int64_t> lengthFrames_{kUnknownLength};
    // Playback thread (and the caller's thread while none runs).
    std::uint64_t frame_ = 0;
    bool ended_ = false;
    bool atPlaybackStart_ = true;
};

}  // namespace vorbdec

// The Ogg Opus module's input: opens the file or the caller's stream, starts
// the decoder, and serves the playback engine blocks of PCM with positions,
// limits and seeks in exact milliseconds.
//
// When the data ends short of the stream's end (a decoder error, or a stream
// cut short: one whose last whole page is not an end-of-stream page) the
// input records errInput as the last error, so that the playback ends with
// it, and the playable length becomes the time reached.
//
// Threads: Open, StartDecoder and Close run on the caller's thread while no
// playback runs; the StreamSource operations on the playback thread.
// DurationMs may be asked from the caller's thread during playback and reads
// only atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ogg_end_check.h"
#include "opus_file_decoder.h"
#include "byte_input.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace opusdec {

class OpusInput final : public dmkit::StreamSource {
public:
    OpusInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : s_(settings), lastError_(lastError) {}
    ~OpusInput() override;

    void Open();  // throws ModuleError
    // Restarts decoding at the start of the stream and stores the format in
    // the settings; throws ModuleError(errInput) for a stream that is not Ogg
    // Opus (or a stream that cannot seek and was read before).
    void StartDecoder();
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    bool DecoderStarted() const { return decoder_ != nullptr; }

    const OpusFormat& format() const { return decoder_->format(); }
    const OpusTags* Tags() const { return decoder_->Tags(); }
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
    void NoteEnd(bool endedShort);
    bool CutShort() const { return endCheck_ && !endCheck_->EndsWithEndOfStream(); }

    dmkit::StreamSettings& s_;
    std::atomic<std::int32_t>& lastError_;
    std::unique_ptr<dmkit::ByteSource> source_;
    std::unique_ptr<dmkit::OggEndCheck> endCheck_;
    std::unique_ptr<dmkit::CheckedSource> checked_;  // what a stream read front to back is decoded from
    std::unique_ptr<OpusFileDecoder> decoder_;
    std::atomic<std::int64_t> lengthFrames_{kUnknownLength};
    // Playback thread (and the caller's thread while none runs).
    std::uint64_t frame_ = 0;
    bool ended_ = false;
    bool atPlaybackStart_ = true;
};

}  // namespace opusdec

// The playback engine's view of a decoder that yields PCM frames: blocks of
// whole frames that stop at the end limit and at the playable length,
// positions, limits and seeks in exact milliseconds, and the length a stream
// read front to back learns at its end. Format-neutral: a module's input
// derives from DecodedStream, supplies the decoder (PcmDecoder) and keeps its
// byte source.
//
// When the data ends short of the stream's end (the decoder says why, or
// throws) the rest cannot be delivered: errInput (or the code thrown) becomes
// the last error, so that the playback ends with it, and the playable length
// becomes the time reached.
//
// Threads: Start, Stop and DurationMs run on the caller's thread (DurationMs
// also during playback: it reads only atomics and the rate); the
// StreamSource operations on the playback thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream_settings.h"
#include "stream_source.h"

namespace dmkit {

class PcmDecoder {
public:
    virtual ~PcmDecoder() = default;
    // Integer PCM, little-endian, channels interleaved in WAV order.
    virtual std::uint32_t Channels() const = 0;
    virtual std::uint32_t Rate() const = 0;
    virtual std::uint32_t Bits() const = 0;  // a whole number of bytes
    std::uint32_t FrameBytes() const { return Channels() * Bits() / 8; }
    // Whether SeekFrame can move the decoder at all.
    virtual bool Seekable() const = 0;
    // The frames the stream plays; nothing while unknown (a stream read front
    // to back, before its end).
    virtual std::optional<std::uint64_t> PlayableFrames() const = 0;
    // Whether the stream goes on, undeliverable, after its playable frames.
    virtual bool MoreAfterPlayable() const { return false; }
    // Decodes up to n bytes (at least one frame) and returns how many arrived,
    // whole frames; 0 once the data has ended, until the next seek. A failure
    // may be thrown (ModuleError with its code, anything else counts as
    // errInput): the data then ends there, short.
    virtual std::size_t ReadPcm(std::uint8_t* out, std::size_t n) = 0;
    // After ReadPcm answered 0: whether the data ended short of the stream's end.
    virtual bool EndedShort() const = 0;
    // Moves to frame (seekable decoders only); false when the move failed.
    virtual bool SeekFrame(std::uint64_t frame) = 0;
    // Back to the first frame for the next playback; false when that failed.
    virtual bool Restart() { return SeekFrame(0); }
};

class DecodedStream : public StreamSource {
public:
    // The playable length (the time reached once the data ended short);
    // throws LengthUnknown while it is unknown.
    std::uint32_t DurationMs() const;

    // StreamSource.
    std::uint32_t NextBlockSize(std::uint32_t maxBlock) override;
    std::uint32_t PositionMs() override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) override;
    // Lands on the first frame at or after ms. A decoder that cannot seek moves
    // forward only, by decoding. Before the first block of a playback (the
    // move to the start limit) a target at or past the end lands on the end,
    // so that the playback ends instead of waiting below the limit.
    bool SeekMs(std::uint32_t ms) override;
    void Rewind() override;

protected:
    DecodedStream(StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : s_(settings), lastError_(lastError) {}

    // Plays decoder from its first frame (the decoder stands there); position
    // 0. Stores the decoder's format in the settings, and whether it can seek.
    void Start(PcmDecoder& decoder);
    // Forgets the decoder (before it is destroyed).
    void Stop();

    StreamSettings& s_;

private:
    static constexpr std::int64_t kUnknownLength = -1;

    bool SkipForward(std::uint64_t frames);  // decodes and drops; false at the end
    void MoveToEnd();
    // The decoder's ReadPcm; a decoder that throws has its data end there,
    // short, with the code it threw (failure).
    std::size_t Decode(std::uint8_t* out, std::size_t n, std::int32_t& failure);
    void NoteEnd(bool endedShort, std::int32_t failure = errNone);

    std::atomic<std::int32_t>& lastError_;
    PcmDecoder* decoder_ = nullptr;
    std::atomic<std::uint32_t> rate_{0};
    std::atomic<std::int64_t> lengthFrames_{kUnknownLength};
    // Playback thread (and the caller's thread while none runs).
    std::uint64_t frame_ = 0;
    bool ended_ = false;
    bool atPlaybackStart_ = true;
};

}  // namespace dmkit

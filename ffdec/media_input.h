// The module's input: opens the file or the caller's stream, starts the
// FFmpeg decoder, and serves the playback engine blocks of PCM with
// positions, limits and seeks in exact milliseconds (the sample of the
// requested time).
//
// A source that fails to read, a decoder that fails for good, or data that
// ends before its container says (a cut file) ends the playback with
// errInput waiting in the last error, after what could be decoded, so that a
// host does not take a cut result for a whole one. Damaged frames are
// skipped.
//
// Threads: Open, StartDecoder and Close run on the caller's thread while no
// playback runs; the StreamSource operations on the playback thread.
// DurationMs may be asked from the caller's thread during playback: it reads
// the stream's fixed description and an atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_source.h"
#include "media_decoder.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace ffdec {

class MediaInput final : public dmkit::StreamSource {
public:
    MediaInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : s_(settings), lastError_(lastError) {}
    ~MediaInput() override;

    void Open();  // throws ModuleError
    // Puts the decoder at the start of the stream and stores the format in
    // the settings. Throws ModuleError(errInput) when FFmpeg finds no audio
    // it decodes, or for a stream read front to back that was read before.
    void StartDecoder();
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    bool DecoderStarted() const { return decoder_ != nullptr; }
    const ffmedia::MediaDecoder& decoder() const { return *decoder_; }
    // What the container states the stream plays (to the sample where it
    // counts samples exactly); for a container that states nothing, the
    // decoded length once the end was reached. Throws dmkit::LengthUnknown
    // while it is unknown (a stream read front to back tells at its end).
    std::uint32_t DurationMs() const;

    // StreamSource. Blocks hold whole sample frames and stop at the end limit.
    std::uint32_t NextBlockSize(std::uint32_t maxBlock) override;
    std::uint32_t PositionMs() override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) override;
    // Lands on the first sample frame at or after ms; a stream that cannot
    // seek moves forward only, by decoding.
    bool SeekMs(std::uint32_t ms) override;
    void Rewind() override;

private:
    static constexpr std::int64_t kUnknownLength = -1;

    void OpenDecoder();
    bool BackToStart();  // false when the decoder cannot start again
    void NoteEnd();
    void Fail();         // the source or the decoder failed during playback

    dmkit::StreamSettings& s_;
    std::atomic<std::int32_t>& lastError_;
    std::unique_ptr<ffmedia::ByteSource> source_;
    std::unique_ptr<ffmedia::MediaDecoder> decoder_;
    bool sourceRead_ = false;  // a decoder has read from the source
    std::atomic<std::int64_t> decodedFrames_{kUnknownLength};
    bool ended_ = false;  // playback thread (and the caller's while none runs)
};

}  // namespace ffdec

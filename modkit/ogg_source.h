// The bytes of an Ogg stream (a file or the caller's stream, byte_input.h)
// with the check of whether the stream ends where it says it ends
// (ogg_end_check.h), and the decoder view that holds a cut stream to it: what
// the modules over Ogg streams share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "byte_input.h"
#include "decoded_stream.h"
#include "ogg_end_check.h"
#include "stream_settings.h"

namespace dmkit {

class OggSource {
public:
    void Open(StreamSettings& settings);  // throws ModuleError
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    // Back at the stream's start with a new end check: the bytes to decode
    // from, until the next Restart or Close. A stream that cannot seek stays
    // where it is (a decoder started on it a second time finds no stream).
    // Throws ModuleError(errInput) when not open.
    ByteSource& Restart();
    // Whether the stream was cut short: its last whole page (of the pages
    // read so far, for a stream read front to back) is not an end-of-stream page.
    bool CutShort() const { return endCheck_ && !endCheck_->EndsWithEndOfStream(); }

private:
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<OggEndCheck> endCheck_;
    std::unique_ptr<CheckedSource> checked_;  // what a stream read front to back is decoded from
};

// A decoder of an Ogg stream whose data also ends short, and goes on
// undeliverable after its playable frames, when the stream was cut short.
class OggPcmDecoder final : public PcmDecoder {
public:
    OggPcmDecoder(PcmDecoder& decoder, const OggSource& source) : decoder_(decoder), source_(source) {}

    std::uint32_t Channels() const override { return decoder_.Channels(); }
    std::uint32_t Rate() const override { return decoder_.Rate(); }
    std::uint32_t Bits() const override { return decoder_.Bits(); }
    bool Seekable() const override { return decoder_.Seekable(); }
    std::optional<std::uint64_t> PlayableFrames() const override { return decoder_.PlayableFrames(); }
    bool MoreAfterPlayable() const override { return decoder_.MoreAfterPlayable() || source_.CutShort(); }
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override { return decoder_.ReadPcm(out, n); }
    bool EndedShort() const override { return decoder_.EndedShort() || source_.CutShort(); }
    bool SeekFrame(std::uint64_t frame) override { return decoder_.SeekFrame(frame); }
    bool Restart() override { return decoder_.Restart(); }

private:
    PcmDecoder& decoder_;
    const OggSource& source_;
};

}  // namespace dmkit

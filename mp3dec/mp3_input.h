// The MPEG audio module's input: opens the file or the caller's stream,
// refuses what is not MPEG audio, starts libmpg123 on it, and serves the
// playback engine blocks of PCM with positions, limits and seeks in exact
// milliseconds (dmkit::DecodedStream).
//
// A file cut off before the length its Xing header states ends the playback
// with errInput where the data stops, as do a decoder failure and a change of
// rate or channels; the playable length becomes the time reached.
//
// Threads: Open, StartDecoder, Close, BitRate and FillTexts run on the
// caller's thread while no playback runs; the StreamSource operations on the
// playback thread. DurationMs may be asked during playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_input.h"
#include "decoded_stream.h"
#include "dmod.h"
#include "mpg123_decoder.h"
#include "start_replay.h"
#include "stream_settings.h"

namespace mp3dec {

class Mp3Input final : public dmkit::DecodedStream {
public:
    Mp3Input(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
        : DecodedStream(settings, lastError) {}
    ~Mp3Input() override;

    void Open();  // throws ModuleError
    // Restarts decoding at the start of the stream and stores the format in
    // the settings; throws ModuleError(errInput) for a stream that is not MPEG
    // audio (or one read front to back that was started before).
    void StartDecoder();
    void Close();
    bool IsOpen() const { return bytes_ != nullptr; }
    bool DecoderStarted() const { return decoder_ != nullptr; }

    // Bits per second: a constant or average bit rate stream's own; a
    // variable one's (Xing or VBRI header) average over the stream when its
    // size is known, else its first frame's.
    std::uint32_t BitRate() const { return bitRate_; }
    void FillTexts(DmTextInfo& text);

private:
    void StopDecoder();
    std::uint32_t AverageBitRate(const MpegStart& start) const;

    std::unique_ptr<dmkit::ByteSource> bytes_;
    std::unique_ptr<StartReplay> replay_;
    std::unique_ptr<Mpg123Decoder> decoder_;
    bool startedBefore_ = false;
    std::uint32_t bitRate_ = 0;
};

}  // namespace mp3dec

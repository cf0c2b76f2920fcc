// A module's input over an Ogg stream: opens the file or the caller's stream,
// starts the module's decoder on it, and serves the playback engine its PCM
// (DecodedStream). A stream cut short (its last whole page is not an
// end-of-stream page) ends short: errInput where the data stops.
//
// Decoder: a PcmDecoder constructed from the ByteSource at the stream's
// start; throws ModuleError(errInput) when the stream is not its format.
//
// Threads: Open, StartDecoder and Close run on the caller's thread while no
// playback runs; the StreamSource operations on the playback thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "decoded_stream.h"
#include "ogg_source.h"
#include "stream_settings.h"

namespace dmkit {

template <class Decoder>
class OggInput : public DecodedStream {
public:
    OggInput(StreamSettings& settings, std::atomic<std::int32_t>& lastError) : DecodedStream(settings, lastError) {}
    ~OggInput() override { Close(); }

    void Open() {  // throws ModuleError
        Close();
        bytes_.Open(s_);
    }
    // Restarts decoding at the start of the stream and stores the format in
    // the settings; throws ModuleError(errInput) for a stream that is not the
    // decoder's format (or a stream that cannot seek and was read before).
    void StartDecoder() {
        StopDecoder();
        decoder_ = std::make_unique<Decoder>(bytes_.Restart());
        pcm_ = std::make_unique<OggPcmDecoder>(*decoder_, bytes_);
        Start(*pcm_);
    }
    void Close() {
        StopDecoder();
        bytes_.Close();
    }
    bool IsOpen() const { return bytes_.IsOpen(); }
    bool DecoderStarted() const { return decoder_ != nullptr; }

protected:
    Decoder& decoder() const { return *decoder_; }

private:
    void StopDecoder() {
        Stop();
        pcm_.reset();
        decoder_.reset();  // before the bytes it reads
    }

    OggSource bytes_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<OggPcmDecoder> pcm_;  // what the stream plays
};

}  // namespace dmkit

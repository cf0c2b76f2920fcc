// The FLAC module's input: opens the file or the caller's stream, starts the
// decoder, and serves the playback engine blocks of PCM with positions,
// limits and seeks in exact milliseconds (dmkit::DecodedStream).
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
// playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_input.h"
#include "decoded_stream.h"
#include "flac_decoder.h"
#include "stream_settings.h"

namespace flacdec {

class FlacInput final : public dmkit::DecodedStream {
public:
    FlacInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError);
    ~FlacInput() override;

    void Open();  // throws ModuleError
    // Restarts decoding at the start of the stream and stores the format in
    // the settings; throws ModuleError(errInput) for a stream that is not
    // FLAC (or a stream that cannot seek and was read before).
    void StartDecoder();
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    bool DecoderStarted() const { return pcm_ != nullptr; }

    const FlacFormat& format() const { return format_; }
    // The Vorbis comment block of the stream just started; null when it has none.
    const FLAC__StreamMetadata* Comments() const;

private:
    class Pcm;

    void StopDecoder();

    std::unique_ptr<dmkit::ByteSource> source_;
    std::unique_ptr<Pcm> pcm_;
    FlacFormat format_;
};

}  // namespace flacdec

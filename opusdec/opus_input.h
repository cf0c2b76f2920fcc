// The Ogg Opus module's input (dmkit::OggInput over an OpusFileDecoder).
//
// When the data ends short of the stream's end (a decoder error, or a stream
// cut short) the input records errInput as the last error, so that the
// playback ends with it, and the playable length becomes the time reached.
#pragma once

#include "ogg_input.h"
#include "opus_file_decoder.h"

namespace opusdec {

class OpusInput final : public dmkit::OggInput<OpusFileDecoder> {
public:
    using OggInput::OggInput;

    // Of the decoder started last.
    const OpusFormat& format() const { return decoder().format(); }
    const OpusTags* Tags() const { return decoder().Tags(); }
};

}  // namespace opusdec

// The Ogg Vorbis module's input (dmkit::OggInput over a VorbisDecoder).
//
// When the data ends short of the stream's end (a later link in another
// format, a link that cannot be decoded) the rest cannot go out through an
// output opened for the first format: the input records errInput as the last
// error, so that the playback ends with it, and the playable length becomes
// the time reached. So does a stream cut short.
#pragma once

#include "ogg_input.h"
#include "vorbis_decoder.h"

namespace vorbdec {

class VorbisInput final : public dmkit::OggInput<VorbisDecoder> {
public:
    using OggInput::OggInput;

    // Of the decoder started last.
    const VorbisFormat& format() const { return decoder().format(); }
    vorbis_comment* Comments() { return decoder().Comments(); }
};

}  // namespace vorbdec

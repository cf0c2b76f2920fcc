// The bytes an Ogg stream is read from (a file or the caller's stream, see
// byte_input.h), read by the decoder through libvorbisfile's callback table.
#pragma once

#include <vorbis/vorbisfile.h>

#include "byte_input.h"

namespace vorbdec {

using dmkit::ByteSource;

// libvorbisfile's view of a source (the source is the datasource). A source
// that cannot seek gets no seek or tell function, so the decoder treats it as
// a stream. The decoder never closes the source.
ov_callbacks DecoderCallbacks(const ByteSource& source);

}  // namespace vorbdec

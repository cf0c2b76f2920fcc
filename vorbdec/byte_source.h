// The bytes an Ogg stream is read from (a file or the caller's callbacks),
// as libvorbisfile's callback table sees them.
#pragma once

#include <vorbis/vorbisfile.h>

#include "stream_bytes.h"

namespace vorbdec {

using dmkit::ByteSource;
using dmkit::OpenCallbackSource;
using dmkit::OpenFileSource;

// libvorbisfile's view of a source (the source is the datasource). A source
// that cannot seek gets no seek or tell function, so the decoder treats it as
// a stream. The decoder never closes the source.
ov_callbacks DecoderCallbacks(const ByteSource& source);

}  // namespace vorbdec

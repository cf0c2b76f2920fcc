// The seven text fields behind DmGetInfo2, filled from the container's tags
// (FFmpeg's names: ID3, Vorbis comments, MP4 atoms and APE tags all arrive
// under the same keys).
#pragma once

#include "dmod.h"
#include "media_decoder.h"

namespace ffdec {

// Title "title", author "artist" (else "album_artist", "author"), album
// "album", copyright "copyright", description "comment" (else
// "description"), genre "genre", year "date" (else "year"); UTF-8 as the
// tags hold it. Fields without a tag are empty.
void FillTextInfo(DmTextInfo& info, const ffmedia::MediaDecoder& decoder);

}  // namespace ffdec

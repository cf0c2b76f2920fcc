// The seven text fields behind DmGetInfo2, filled from Vorbis comments.
#pragma once

#include <vorbis/codec.h>

#include "dmod.h"

namespace vorbdec {

// Title TITLE, author ARTIST, album ALBUM, copyright COPYRIGHT, description
// DESCRIPTION or else COMMENT, genre GENRE, year DATE; the first comment of
// each name, in UTF-8. Fields without a comment are empty.
void FillTextInfo(DmTextInfo& info, vorbis_comment* comments);

}  // namespace vorbdec

// The seven text fields behind DmGetInfo2 from Vorbis comments, the tags of
// Ogg Vorbis, Opus and FLAC streams.
#pragma once

#include "dmod.h"
#include "text_fields.h"

namespace dmkit {

// Title TITLE, author ARTIST, album ALBUM, copyright COPYRIGHT, description
// DESCRIPTION or else COMMENT, genre GENRE, year DATE; lookup answers the
// first comment of a name, in UTF-8. Fields without a comment are empty.
void FillFromVorbisComments(DmTextInfo& info, const TagLookup& lookup);

}  // namespace dmkit

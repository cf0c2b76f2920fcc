// The seven text fields behind DmGetInfo2 from Vorbis-style comments
// (NAME=value, names in any case), which Vorbis, FLAC and Opus streams share.
#pragma once

#include "dmod.h"
#include "text_fields.h"

namespace dmkit {

// Title TITLE, author ARTIST, album ALBUM, copyright COPYRIGHT, description
// DESCRIPTION or else COMMENT, genre GENRE, year DATE; lookup answers the
// first comment of a name, in UTF-8. Fields without a comment are empty.
void FillFromComments(DmTextInfo& info, const TagLookup& lookup);

}  // namespace dmkit

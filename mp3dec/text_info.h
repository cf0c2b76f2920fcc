// The seven text fields behind DmGetInfo2, filled from ID3 tags.
#pragma once

#include <mpg123.h>

#include "dmod.h"

namespace mp3dec {

// Title TIT2, author TPE1, album TALB, copyright TCOP, description the
// comment (COMM, else a TXXX named "comment"), genre TCON (number references
// as names), year TYER or TDRC; each from the ID3v2 tag when it has the field, else from the ID3v1 tag (Latin-1,
// genre by number). libmpg123 gives ID3v2 text in UTF-8, whatever its
// encoding in the tag. Either tag may be null; fields without one are empty.
void FillTextInfo(DmTextInfo& info, const mpg123_id3v1* v1, const mpg123_id3v2* v2);

}  // namespace mp3dec

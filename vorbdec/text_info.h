// The seven text fields behind DmGetInfo2, filled from Vorbis comments.
#pragma once

#include <cstddef>
#include <string_view>

#include <vorbis/codec.h>

#include "dmod.h"

namespace vorbdec {

// Title TITLE, author ARTIST, album ALBUM, copyright COPYRIGHT, description
// DESCRIPTION or else COMMENT, genre GENRE, year DATE; the first comment of
// each name, in UTF-8. Fields without a comment are empty.
void FillTextInfo(DmTextInfo& info, vorbis_comment* comments);

// Copies text into a field of size bytes with its terminating zero; a text
// that does not fit is cut before the UTF-8 character that would not fit whole.
void CopyTextField(char* field, std::size_t size, std::string_view text);

}  // namespace vorbdec

// The seven text fields behind DmGetInfo2, filled from a FLAC stream's
// Vorbis comment block (the names of vorbis_comment_fields.h).
#pragma once

#include <FLAC/format.h>

#include "dmod.h"

namespace flacdec {

// comments may be null (a stream without the block): every field is then empty.
void FillTextInfo(DmTextInfo& info, const FLAC__StreamMetadata* comments);

}  // namespace flacdec

// The seven text fields behind DmGetInfo2, filled from Vorbis comments.
#pragma once

#include <vorbis/codec.h>

#include "dmod.h"

namespace vorbdec {

// The fields of dmkit::FillFromVorbisComments, from the first comment of each name.
void FillTextInfo(DmTextInfo& info, vorbis_comment* comments);

}  // namespace vorbdec

// The seven text fields behind DmGetInfo2, filled from an Opus stream's tags.
#pragma once

#include <opusfile.h>

#include "dmod.h"

namespace opusdec {

// The fields of dmkit::FillFromVorbisComments (OpusTags are Vorbis
// comments), from the first tag of each name; none without tags.
void FillTextInfo(DmTextInfo& info, const OpusTags* tags);

}  // namespace opusdec

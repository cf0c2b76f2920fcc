// Vorbis orders the channels of 3 to 8 channel streams its own way (centre
// second, LFE last), and Opus takes that order; WAV players assume the order of the WAVE_FORMAT_EXTENSIBLE
// speaker masks: front left, front right, centre, LFE, back (left, right or
// centre), side left, side right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dmkit {

// Reorders whole frames of 16-bit samples in place from Vorbis order to WAV
// order; other channel counts (1, 2, above 8) are left as they are.
void VorbisToWavOrder(std::uint8_t* pcm, std::size_t bytes, std::uint32_t channels);

}  // namespace dmkit

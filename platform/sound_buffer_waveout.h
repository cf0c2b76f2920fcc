// The looping sound buffer of a wave-out device (ALSA's, or the null device
// when that is the default): a thread of the buffer's own keeps a few short
// pieces of the ring queued on the device, from the play position on, and
// the play position moves on by each piece the device reports played.
#pragma once

#include <cstdint>
#include <memory>

#include "sound_buffer.h"

namespace platform {

// Opens the default wave-out device (WAVE_MAPPER) for the buffer; null when
// it cannot be opened.
std::unique_ptr<SoundBuffer> OpenWaveOutSoundBuffer(const PcmFormat& format, std::uint32_t size);

}  // namespace platform

// The volume of the looping buffer output (omDirectSound): one level for
// both channels, on a base-10 logarithmic curve in hundredths of a decibel.
// The level is the right half of a volume (the high 16 bits).
#pragma once

#include <cstdint>
#include <mutex>

#include "sound_buffer.h"
#include "stream_settings.h"

namespace outdrv {

// 2000 × log10((level + 1) / 65536), rounded: 0 for the full level 0xFFFF,
// -9633 for level 0, never below platform::kSilentAttenuation.
std::int32_t AttenuationOfLevel(std::uint16_t level);
// The inverse: the level whose attenuation is nearest.
std::uint16_t LevelOfAttenuation(std::int32_t hundredthsOfDecibel);

// The buffer the running output has open, for the volume calls that arrive
// on the caller's thread while the playback thread may be releasing it.
class OpenSoundBuffer {
public:
    void Set(platform::SoundBuffer* buffer);
    // Sets the attenuation from the right level of volume; false when no
    // buffer is open.
    bool SetVolume(std::uint32_t volume);
    // The buffer's level in both halves; false when no buffer is open.
    bool GetVolume(std::uint32_t& volume);

private:
    std::mutex mutex_;
    platform::SoundBuffer* buffer_ = nullptr;
};

}  // namespace outdrv

/*
 * Converts between volume levels and attenuations and applies them to the registered sound buffer
 * under one mutex, so that once Set(nullptr) returns no volume call still uses the old buffer.
 */
#include "sound_buffer_volume.h"

#include <algorithm>
#include <cmath>

namespace outdrv {

namespace {
constexpr double kLevels = 65536.0;
constexpr double kHundredthsPerDecade = 2000.0;  // 20 dB per decade of amplitude
}  // namespace

std::int32_t AttenuationOfLevel(std::uint16_t level) {
    // The added 1 keeps the logarithm finite at level 0; level 0x7FFF gives 2000 × log10(0.5),
    // rounded to -602.
    const double hundredths = kHundredthsPerDecade * std::log10((level + 1) / kLevels);
    return std::max(platform::kSilentAttenuation, static_cast<std::int32_t>(std::lround(hundredths)));
}

std::uint16_t LevelOfAttenuation(std::int32_t hundredthsOfDecibel) {
    const double levels = kLevels * std::pow(10.0, hundredthsOfDecibel / kHundredthsPerDecade);
    // Takes the added 1 off again; the clamp catches the -1 of extreme attenuations. The round
    // trip is inexact: -602 gives 0x8001, not 0x7FFF.
    return static_cast<std::uint16_t>(std::clamp(std::lround(levels) - 1, 0L, 0xFFFFL));
}

void OpenSoundBuffer::Set(platform::SoundBuffer* buffer) {
    std::lock_guard lock(mutex_);
    buffer_ = buffer;
}

bool OpenSoundBuffer::SetVolume(std::uint32_t volume) {
    std::lock_guard lock(mutex_);
    if (buffer_ == nullptr) return false;
    // The buffer's answer does not count: the level was asked for.
    buffer_->SetAttenuation(AttenuationOfLevel(static_cast<std::uint16_t>(volume >> 16)));
    return true;
}

bool OpenSoundBuffer::GetVolume(std::uint32_t& volume) {
    std::lock_guard lock(mutex_);
    if (buffer_ == nullptr) return false;
    std::int32_t attenuation = platform::kNoAttenuation;
    buffer_->GetAttenuation(attenuation);
    const std::uint32_t level = LevelOfAttenuation(attenuation);
    volume = level << 16 | level;
    return true;
}

}  // namespace outdrv

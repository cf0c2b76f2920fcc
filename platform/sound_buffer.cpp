/*
 * Holds the ring and attenuation that the backends share, and picks the backend for a new buffer.
 * Writers get pointers into the ring from Lock and fill it without the mutex; a backend, holding
 * the mutex, takes the sound out through CopyPlayed. Before a lock or a new attenuation takes
 * effect, BeforeChange lets the backend settle what has played so far.
 */
#include "sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "sound_buffer_waveout.h"
#include "volume_gain.h"

namespace platform {

namespace {

// The gain of an attenuation as a 16-bit level of the volume gain.
std::uint16_t LevelOf(std::int32_t hundredthsOfDecibel) {
    // 2000 hundredths of a decibel are a factor of ten in amplitude: 0 gives level 65535, and -600
    // gives 10^-0.3, about 0.501, so level 32845.
    const double gain = std::pow(10.0, hundredthsOfDecibel / 2000.0);
    return static_cast<std::uint16_t>(std::clamp(std::lround(gain * 0xFFFF), 0L, 0xFFFFL));
}

struct Maker {
    std::mutex mutex;
    SoundBufferMaker maker;
};

Maker& TheMaker() {
    static Maker maker;
    return maker;
}

}  // namespace

SoundBuffer::SoundBuffer(const PcmFormat& format, std::uint32_t size) : format_(format), size_(size), ring_(size) {}

bool SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, SoundBufferSpan& span) {
    std::lock_guard lock(mutex_);
    if (!LockAllowed() || offset >= size_ || bytes == 0 || bytes > size_) return false;
    BeforeChange();
    // In a ring of 1000 bytes, 300 bytes at offset 900 become 100 at the end and 200 from the
    // start.
    const std::uint32_t first = std::min(bytes, size_ - offset);
    span = {ring_.data() + offset, first, nullptr, 0};
    if (first < bytes) span = {ring_.data() + offset, first, ring_.data(), bytes - first};
    return true;
}

bool SoundBuffer::Unlock(const SoundBufferSpan& span) {
    std::lock_guard lock(mutex_);  // hands the written bytes over to whoever plays them
    const std::uint8_t* ring = ring_.data();
    const auto inside = [&](const std::uint8_t* p, std::uint32_t n) {
        // The test n <= size_ must come before size_ - n, which would wrap for a larger n.
        return p == nullptr ? n == 0 : p >= ring && n <= size_ && p - ring <= static_cast<std::ptrdiff_t>(size_ - n);
    };
    return span.first != nullptr && inside(span.first, span.firstBytes) && inside(span.second, span.secondBytes);
}

bool SoundBuffer::SetAttenuation(std::int32_t hundredthsOfDecibel) {
    if (hundredthsOfDecibel < kSilentAttenuation || hundredthsOfDecibel > kNoAttenuation) return false;
    std::lock_guard lock(mutex_);
    BeforeChange();
    attenuation_ = hundredthsOfDecibel;
    return true;
}

bool SoundBuffer::GetAttenuation(std::int32_t& hundredthsOfDecibel) {
    std::lock_guard lock(mutex_);
    hundredthsOfDecibel = attenuation_;
    return true;
}

void SoundBuffer::CopyPlayed(std::uint32_t offset, std::uint32_t bytes, std::uint8_t* out) const {
    // Each round copies up to the end of the ring at most, then goes on at offset 0. The offset
    // must start below size_.
    for (std::uint32_t done = 0; done < bytes;) {
        const std::uint32_t n = std::min(bytes - done, size_ - offset);
        std::memcpy(out + done, ring_.data() + offset, n);
        done += n;
        offset = (offset + n) % size_;
    }
    if (attenuation_ != kNoAttenuation) {
        const std::uint32_t level = LevelOf(attenuation_);
        // The same level goes into both 16-bit halves: 0x804D becomes 0x804D804D.
        ApplyVolume(out, bytes, format_, level << 16 | level);
    }
}

bool IsSoundBufferShape(const PcmFormat& format, std::uint32_t size) {
    return IsPlayablePcm(format) && size >= kMinSoundBufferBytes && size <= kMaxSoundBufferBytes;
}

std::unique_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format, std::uint32_t size) {
    if (!IsSoundBufferShape(format, size)) return nullptr;
    // The maker is copied under the lock but called after it, so a maker may itself call
    // SetSoundBufferMaker without a deadlock.
    SoundBufferMaker maker;
    {
        auto& m = TheMaker();
        std::lock_guard lock(m.mutex);
        maker = m.maker;
    }
    return maker ? maker(format, size) : OpenWaveOutSoundBuffer(format, size);
}

void SetSoundBufferMaker(SoundBufferMaker maker) {
    auto& m = TheMaker();
    std::lock_guard lock(m.mutex);
    m.maker = std::move(maker);
}

}  // namespace platform

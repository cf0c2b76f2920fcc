// A looping sound buffer: a ring of PCM bytes that a device plays round and
// round from its play position while it is playing. A writer locks a span of
// it at an offset (one region, or two when the span runs past the end),
// fills the regions and unlocks them; the play position tells which bytes
// the device has played, so that writing just behind it is safe. The
// attenuation, in hundredths of a decibel from kSilentAttenuation to 0 (the
// bytes as written), applies to what is played from then on.
//
// Threads: any thread may call any operation; a buffer serialises them.
// Ownership: the regions of a lock point into the buffer and stay valid until
// the buffer is destroyed; a writer owns the bytes of its span until Unlock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pcm_format.h"

namespace platform {

inline constexpr std::int32_t kSilentAttenuation = -10000;
inline constexpr std::int32_t kNoAttenuation = 0;
// The sizes a buffer may have, in bytes.
inline constexpr std::uint32_t kMinSoundBufferBytes = 4;
inline constexpr std::uint32_t kMaxSoundBufferBytes = 0x0FFFFFFF;

struct SoundBufferSpan {
    std::uint8_t* first = nullptr;
    std::uint32_t firstBytes = 0;
    std::uint8_t* second = nullptr;  // null unless the span wraps
    std::uint32_t secondBytes = 0;
};

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Every operation answers false when the buffer or its device failed or
    // the arguments are out of range.
    virtual bool SetPlayPosition(std::uint32_t offset) = 0;
    virtual bool GetPlayPosition(std::uint32_t& offset) = 0;
    virtual bool PlayLooping() = 0;
    virtual bool Stop() = 0;  // the play position stays where the sound stopped
    // offset below the size, bytes from 1 to the size.
    bool Lock(std::uint32_t offset, std::uint32_t bytes, SoundBufferSpan& span);
    // The written bytes are the device's from here on.
    bool Unlock(const SoundBufferSpan& span);  // a span of this buffer
    bool SetAttenuation(std::int32_t hundredthsOfDecibel);
    bool GetAttenuation(std::int32_t& hundredthsOfDecibel);

    const PcmFormat& format() const { return format_; }
    std::uint32_t size() const { return size_; }

protected:
    SoundBuffer(const PcmFormat& format, std::uint32_t size);

    // With mutex_ held, before a lock: false when the buffer can no longer
    // be written (its device failed).
    virtual bool LockAllowed() = 0;
    // With mutex_ held, before the ring or the attenuation changes.
    virtual void BeforeChange() {}
    // With mutex_ held: bytes bytes of the ring from offset on (round past
    // the end) to out, as they sound at the attenuation.
    void CopyPlayed(std::uint32_t offset, std::uint32_t bytes, std::uint8_t* out) const;

    std::mutex mutex_;  // the ring's bookkeeping and the attenuation; the backend's state

private:
    const PcmFormat format_;
    const std::uint32_t size_;
    std::vector<std::uint8_t> ring_;
    std::int32_t attenuation_ = kNoAttenuation;
};

// Whether a buffer may be made for format and size: a playable format and a
// size in range.
bool IsSoundBufferShape(const PcmFormat& format, std::uint32_t size);

// A buffer of size bytes in format on the default sound device; null when
// the shape is refused or the device cannot be opened.
std::unique_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format, std::uint32_t size);

// Where CreateSoundBuffer gets its buffers (tests stand another backend in);
// an empty maker restores the default device's.
using SoundBufferMaker = std::function<std::unique_ptr<SoundBuffer>(const PcmFormat&, std::uint32_t)>;
void SetSoundBufferMaker(SoundBufferMaker maker);

}  // namespace platform

// A looping sound buffer without a device, for tests and headless checks:
// its play position runs on with the clock at the real-time pace of its
// format, and what it "played" is kept in a record that the test holds, with
// the attenuation applied, exactly as a device would have played the ring:
// a write counts from the moment of its lock.
//
// The record also lists, in order, the readings of the play position, the
// locks and the stops, each with the bytes played by then, so that a test
// can tell what a feed did and when by the sound rather than by the clock.
// And it can make the buffer fail, from the nth reading of the play position
// or the nth lock on (counted from 1; 0 never), as a broken device would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound_buffer.h"

namespace platform {

struct PacedSoundBufferRecord {
    enum class Call { PositionRead, Lock, Stop };
    struct Logged {
        Call call;
        std::size_t played;  // bytes played when it was made
    };

    // Every field is read and written under mutex.
    mutable std::mutex mutex;
    std::vector<std::uint8_t> played;
    std::vector<Logged> calls;
    std::uint32_t positionReads = 0;
    std::uint32_t locks = 0;
    std::uint32_t failPositionReadFrom = 0;
    std::uint32_t failLockFrom = 0;
    bool released = false;  // the buffer was destroyed

    std::vector<std::uint8_t> Played() const {
        std::lock_guard lock(mutex);
        return played;
    }
    std::vector<Logged> Calls() const {
        std::lock_guard lock(mutex);
        return calls;
    }
};

std::unique_ptr<SoundBuffer> MakePacedSoundBuffer(const PcmFormat& format, std::uint32_t size,
                                                  std::shared_ptr<PacedSoundBufferRecord> record);

}  // namespace platform

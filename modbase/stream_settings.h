// The settings-and-stream block of one module instance: what the caller set
// through the exports, the format of the open stream, and the position. The
// input, the playback engine and the output driver all read it.
//
// Threads: the caller writes settings only below pmPlaying (the exports
// enforce it), so the playback thread reads them without a lock. Values that
// either side may touch while playing are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "dmod.h"

namespace dmkit {

inline constexpr std::uint32_t kNoEndLimit = 0xFFFFFFFFu;

struct StreamSettings {
    std::atomic<std::uint32_t> Position{0};  // milliseconds
    std::atomic<std::uint32_t> StartLimit{0};
    std::atomic<std::uint32_t> EndLimit{kNoEndLimit};
    std::uint32_t SampleRate = 44100;
    std::int32_t BufferSize = 16384;
    std::int32_t BufferCount = 8;
    std::uint32_t Channels = 2;
    std::uint32_t Bits = 16;
    std::int32_t FormatTag = 1;
    std::int32_t DeviceNumber = 0;
    bool CanSetPos = true;
    std::atomic<bool> UseOutCB{false};  // the driver clears it on the playback thread
    std::optional<std::string> InputName;
    std::optional<std::string> OutputName;
    std::int32_t Priority = 0;
    std::int32_t InputMode = imFile;
    std::int32_t OutputMode = omMMSystem;
    OutputDataCallback DataCallback = nullptr;
    OutputActionCallback ActionCallback = nullptr;
    InputOpenCallback OpenCallback = nullptr;
    InputCloseCallback CloseCallback = nullptr;
    InputGetSizeCallback GetSizeCallback = nullptr;
    InputSeekCallback SeekCallback = nullptr;
    InputReadCallback ReadCallback = nullptr;
    void* OutUserData = nullptr;
    void* InUserData = nullptr;
    std::int32_t StreamData = 0;
    void* Window = nullptr;
    // The stream's length as the module told it when the stream was read;
    // nothing when it is not known before the end. The file output sizes its
    // header by it.
    std::optional<std::uint32_t> LengthMs;
};

}  // namespace dmkit

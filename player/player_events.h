// The player's events: what a module asks of the caller's input stream and
// what it hands to the caller's output. Sender is the player; in/out values
// are references. An empty event is unassigned.
#pragma once

#include <cstdint>
#include <functional>

namespace player {

class TVxPlayer;

// UserData is the stream's own value: set it here, and the module hands it
// back to every later input event of the stream.
using TInputOpenEvent = std::function<void(TVxPlayer& Sender, std::int32_t& UserData, bool& CanSetPos, bool& Success)>;
using TInputCloseEvent = std::function<void(TVxPlayer& Sender, std::int32_t UserData, bool& Success)>;
// Size: the stream's size in bytes.
using TInputGetSizeEvent =
    std::function<void(TVxPlayer& Sender, std::int32_t UserData, std::int32_t& Size, bool& Success)>;
// SeekMode 0: move to byte NewPos; 1: store the current byte offset in NewPos.
using TInputSeekEvent = std::function<void(TVxPlayer& Sender, std::int32_t UserData, std::int32_t& NewPos,
                                           std::int32_t SeekMode, bool& Success)>;
using TInputReadEvent = std::function<void(TVxPlayer& Sender, std::int32_t UserData, void* Buffer,
                                           std::int32_t BytesToRead, std::int32_t& BytesRead, bool& Success)>;
// One PCM block; SampleData is valid only during the call.
using TVxaOutputEvent = std::function<void(TVxPlayer& Sender, void* SampleData, std::int32_t SBits,
                                           std::int32_t Channels, std::int32_t SampleRate, std::int32_t Size,
                                           bool& success)>;
using TVxaOutputActionEvent = std::function<void(TVxPlayer& Sender, bool& Success)>;

}  // namespace player

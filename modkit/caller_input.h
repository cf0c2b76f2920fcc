// The caller's input stream behind the five input callbacks of the module
// interface, with the checks every module needs: missing callbacks, refusals,
// and counts or offsets outside what the interface can carry.
#pragma once

#include <cstdint>
#include <optional>

#include "stream_settings.h"

namespace dmkit {

class CallerInput {
public:
    enum class Seeking { Required, Optional };

    // Calls the open callback (which writes StreamData and CanSetPos into the
    // settings), then the size callback. Throws ModuleError(errNoCallback)
    // when the open, size or read callback is missing (or the seek callback
    // when seeking is required), ModuleError(errInput) when the open or the
    // size callback refuses (or, when seeking is required, answers a
    // negative size; otherwise that is a size not known).
    CallerInput(StreamSettings& settings, Seeking seeking);
    ~CallerInput() { Close(); }
    CallerInput(const CallerInput&) = delete;
    CallerInput& operator=(const CallerInput&) = delete;

    // Up to n bytes: the count, or -1 when the callback refuses or answers a
    // count outside 0..n. n above the interface's 32-bit range reads less.
    std::int64_t Read(void* buffer, std::uint64_t n);
    // Moves to a byte offset; false when refused, out of range, or the stream has no seek callback.
    bool SeekTo(std::int64_t offset);
    // The current offset as the seek callback reports it, and whether it answered true.
    struct Offset {
        std::int64_t at;
        bool answered;
    };
    Offset Tell();
    // The size callback's answer; nothing when it refuses or answers a negative size.
    std::optional<std::int64_t> Size();
    bool hasSeek() const { return s_.SeekCallback != nullptr; }
    // Calls the close callback once (its answer is ignored).
    void Close();

private:
    StreamSettings& s_;
    bool open_ = true;
};

}  // namespace dmkit

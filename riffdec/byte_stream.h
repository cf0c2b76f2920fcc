// The raw bytes a wave stream is read from: a file opened by name, or the
// caller's read, seek and size callbacks. Offsets count from the stream's
// start; the wave input adds the data chunk's offset on top.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream_settings.h"

namespace riffdec {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Moves to offset; false when the move failed (the position then is unknown
    // to the caller, who moves back itself).
    virtual bool Seek(std::uint64_t offset) = 0;
    // Reads up to n bytes; returns how many arrived (fewer on a failure or the end).
    virtual std::uint32_t Read(void* buffer, std::uint32_t n) = 0;
    virtual std::uint64_t Tell() = 0;
    // Total size in bytes; nothing when the size cannot be had.
    virtual std::optional<std::uint64_t> Size() = 0;
    virtual void Close() = 0;
};

// Opens the named file read-only and close-on-exec; throws on failure.
std::unique_ptr<ByteStream> OpenFileStream(const std::string& path);

// Opens the caller's stream through its open and size callbacks; throws
// ModuleError(errNoCallback) when a needed callback is missing, errInput when
// a callback refuses.
std::unique_ptr<ByteStream> OpenCallbackStream(dmkit::StreamSettings& settings);

}  // namespace riffdec

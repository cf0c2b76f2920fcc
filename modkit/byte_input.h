// The bytes a decoder reads: a file opened by name, or the caller's open,
// size, seek, read and close callbacks. Format-neutral: each module adapts it
// to its decoding library's reader callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream_settings.h"

namespace dmkit {

class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Up to n bytes; -1 on a failure (0 is the end of the stream).
    virtual std::int64_t Read(void* buffer, std::size_t n) = 0;
    // whence as for fseek; false when the move failed.
    virtual bool Seek(std::int64_t offset, int whence) = 0;
    // Current offset from the stream's start, -1 when unknown.
    virtual std::int64_t Tell() = 0;
    // Whether the stream claims it can be repositioned (a file can be a pipe,
    // whose seeks then fail).
    virtual bool CanSeek() const = 0;
    // The total size in bytes, when known.
    virtual std::optional<std::int64_t> Size() = 0;
};

// Opens the named file read-only; throws ModuleError(errInput) on failure.
std::unique_ptr<ByteInput> OpenFileInput(const std::string& path);

// Opens the caller's stream: the open callback, then the size callback.
// Throws ModuleError(errNoCallback) when the open, size or read callback is
// missing and errInput when one refuses. A stream without a seek callback, or
// whose open callback says it cannot seek, reads front to back only, and
// settings.CanSetPos says so. The input keeps a reference to settings and
// calls the close callback when destroyed.
std::unique_ptr<ByteInput> OpenCallerByteInput(StreamSettings& settings);

}  // namespace dmkit

// The bytes a module's decoder reads: a file opened by name, or the caller's
// open, size, seek, read and close callbacks. Format-neutral: a module bridges
// these to its decoder library's own callback table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream_settings.h"

namespace dmkit {

class ByteSource {
public:
    virtual ~ByteSource() = default;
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
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// Opens the caller's stream: the open callback, then the size callback.
// Throws ModuleError(errNoCallback) when the open, size or read callback is
// missing and errInput when one refuses. A stream without a seek callback, or
// whose open callback says it cannot seek, reads front to back only, and
// settings.CanSetPos says so. The source keeps a reference to settings and
// calls the close callback when destroyed.
std::unique_ptr<ByteSource> OpenCallbackSource(StreamSettings& settings);

// The input settings.InputMode names: the caller's stream, or the file
// settings.InputName (CanSetPos set until the decoder finds a pipe).
std::unique_ptr<ByteSource> OpenInputSource(StreamSettings& settings);

// The size of a source that can seek, found by moving to its end and back;
// -1 when it cannot tell (a pipe, a caller's stream read front to back, a
// stream whose seeks fail).
std::int64_t SourceSize(ByteSource& source);

}  // namespace dmkit

// Where the decoder's bytes come from: a file, or whatever a caller puts
// behind these four operations (its own callbacks, memory). The decoder reads
// through one of these and nothing else, so no FFmpeg protocol ever opens a
// name of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ffmedia {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to size bytes into buffer: the count, 0 at the end, -1 on a failure.
    virtual std::int64_t Read(std::uint8_t* buffer, std::size_t size) = 0;
    virtual bool CanSeek() const = 0;
    // Moves to an offset from the start; false when refused.
    virtual bool SeekTo(std::int64_t offset) = 0;
    // The total size in bytes, when known.
    virtual std::optional<std::int64_t> Size() = 0;
};

// A file opened for reading; null when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

}  // namespace ffmedia

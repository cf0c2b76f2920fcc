// A stream read twice from its start: first its opening bytes for the probe
// (mpeg_probe.h), then all of it by the decoder. A stream that can seek goes
// back to its start; one read front to back keeps the bytes the probe read
// and hands them out again before the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_input.h"

namespace mp3dec {

class StartReplay {
public:
    // input stands at its start, or (front to back) where it has been read to.
    explicit StartReplay(dmkit::ByteSource& input);

    bool seekable() const { return seekable_; }
    // Up to n bytes at offset, fewer at the end of the stream.
    std::vector<std::uint8_t> ReadAt(std::int64_t offset, std::size_t n);
    // Back to the start for the decoder; false when a stream that can seek refused.
    bool Restart();

    // The decoder's reads and seeks: as for read(2) and lseek(2), -1 on a failure.
    std::int64_t Read(void* buffer, std::size_t n);
    std::int64_t Seek(std::int64_t offset, int whence);

private:
    dmkit::ByteSource& input_;
    bool seekable_;
    std::vector<std::uint8_t> kept_;  // front to back: the bytes the probe read
    std::size_t replayed_ = 0;
};

}  // namespace mp3dec

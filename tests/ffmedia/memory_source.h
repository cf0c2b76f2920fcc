// Bytes in memory behind the FFmpeg layer's ByteSource, for tests and the
// fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "byte_source.h"

namespace media_testing {

using Bytes = std::vector<std::uint8_t>;

// A source that cannot seek reads front to back and has no size. A read
// that reaches failAt fails.
struct MemorySource final : ffmedia::ByteSource {
    MemorySource(Bytes data, bool seekable) : bytes(std::move(data)), canSeek(seekable) {}

    std::int64_t Read(std::uint8_t* buffer, std::size_t size) override;
    bool CanSeek() const override { return canSeek; }
    bool SeekTo(std::int64_t offset) override;
    std::optional<std::int64_t> Size() override;

    Bytes bytes;
    bool canSeek;
    std::size_t at = 0;
    std::size_t failAt = SIZE_MAX;
};

}  // namespace media_testing

/*
 * Serves reads, seeks and size queries from a byte vector through one position, which reads
 * advance and seeks replace.
 */
#include "memory_source.h"

#include <algorithm>
#include <cstring>

namespace media_testing {

std::int64_t MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
    if (at >= failAt) return -1;
    // Stops at failAt: from 90 with failAt 100, a read of 20 gets at most 10 bytes.
    const std::size_t n = std::min({size, bytes.size() - std::min(at, bytes.size()), failAt - at});
    if (n != 0) std::memcpy(buffer, bytes.data() + at, n);
    at += n;
    return static_cast<std::int64_t>(n);
}

bool MemorySource::SeekTo(std::int64_t offset) {
    if (!canSeek || offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) return false;
    at = static_cast<std::size_t>(offset);
    return true;
}

std::optional<std::int64_t> MemorySource::Size() {
    if (!canSeek) return std::nullopt;
    return static_cast<std::int64_t>(bytes.size());
}

}  // namespace media_testing

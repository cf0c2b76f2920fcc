/*
 * Lets the start of a source be read twice. The order is ReadAt as often as needed, then Restart,
 * then Read and Seek by the decoder. With a seekable source everything goes straight to the input
 * and kept_ stays empty; otherwise ReadAt collects every byte from the start in kept_, and Read
 * hands those out before going on with the input.
 */
#include "start_replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mp3dec {

namespace {
// What a stream read front to back may keep for the probe: room for large
// pictures in its ID3v2 tags.
constexpr std::size_t kMaxKeptBytes = 64u << 20;
constexpr std::size_t kReadChunk = 65536;

// Reads up to n bytes, as many reads as it takes; fewer only at the end or on a failure.
std::size_t ReadFully(dmkit::ByteSource& input, std::uint8_t* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::int64_t step = input.Read(into + got, n - got);
        if (step <= 0) break;
        got += static_cast<std::size_t>(step);
    }
    return got;
}
}  // namespace

StartReplay::StartReplay(dmkit::ByteSource& input)
    : input_(input), seekable_(input.CanSeek() && input.Seek(0, SEEK_SET)) {}

std::vector<std::uint8_t> StartReplay::ReadAt(std::int64_t offset, std::size_t n) {
    if (offset < 0) return {};
    if (seekable_) {
        std::vector<std::uint8_t> bytes(n);
        if (!input_.Seek(offset, SEEK_SET)) return {};
        bytes.resize(ReadFully(input_, bytes.data(), n));
        return bytes;
    }
    const auto from = static_cast<std::uint64_t>(offset);
    // Everything up to the end of the range is kept, not just the range, since the decoder needs
    // it all later: 8192 bytes at offset 3000 mean 11192 kept. A range starting beyond the cap
    // comes back empty.
    const std::uint64_t want = std::min<std::uint64_t>(from + n, kMaxKeptBytes);
    while (kept_.size() < want) {
        const std::size_t had = kept_.size();
        // Growing in chunks ties the memory used to the data that arrives, not to the size a tag
        // claims.
        const std::size_t step = std::min<std::size_t>(kReadChunk, static_cast<std::size_t>(want) - had);
        kept_.resize(had + step);
        const std::size_t got = ReadFully(input_, kept_.data() + had, step);
        kept_.resize(had + got);
        if (got < step) break;
    }
    if (from >= kept_.size()) return {};
    const auto begin = kept_.begin() + static_cast<std::ptrdiff_t>(from);
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(n, kept_.size() - from)));
}

bool StartReplay::Restart() {
    // Without seeking, the replay is complete only while the input has not been read past the end
    // of kept_.
    replayed_ = 0;
    return !seekable_ || input_.Seek(0, SEEK_SET);
}

std::int64_t StartReplay::Read(void* buffer, std::size_t n) {
    if (replayed_ < kept_.size()) {
        // A read that reaches the end of kept_ returns short instead of mixing both sources; the
        // next call continues from the input.
        const std::size_t step = std::min(n, kept_.size() - replayed_);
        std::memcpy(buffer, kept_.data() + replayed_, step);
        replayed_ += step;
        return static_cast<std::int64_t>(step);
    }
    return input_.Read(buffer, n);
}

std::int64_t StartReplay::Seek(std::int64_t offset, int whence) {
    if (!seekable_ || !input_.Seek(offset, whence)) return -1;
    return input_.Tell();
}

}  // namespace mp3dec

// Whether an Ogg stream ends where it says it ends: its last whole page
// carries the end-of-stream flag. A stream cut short (at a page edge, or
// inside a page, whose whole pages before the cut carry no such flag) does
// not. Bytes after that page that make no page (a tag, padding) do not count.
//
// The pages are found in the bytes fed, in stream order: either the whole
// stream as it is read, or a tail long enough to hold the last whole page
// (kTailBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <ogg/ogg.h>

#include "byte_input.h"

namespace dmkit {

class OggEndCheck {
public:
    // Two of the largest pages: a cut inside the last one leaves the whole page before it in the tail.
    static constexpr std::int64_t kTailBytes = 2 * 65307;

    OggEndCheck();
    ~OggEndCheck();
    OggEndCheck(const OggEndCheck&) = delete;
    OggEndCheck& operator=(const OggEndCheck&) = delete;

    void Feed(const void* bytes, std::size_t n);
    bool EndsWithEndOfStream() const { return lastPageEnds_; }

private:
    ogg_sync_state sync_{};
    bool lastPageEnds_ = false;
};

// Reads the last kTailBytes of a source that can seek and puts the source
// back where it was; nothing when the source cannot do that (a pipe).
std::unique_ptr<OggEndCheck> CheckTail(ByteSource& source);

// A source whose every byte read also goes to a check: for streams read
// front to back, whose end is seen only as it arrives.
class CheckedSource final : public ByteSource {
public:
    CheckedSource(ByteSource& inner, OggEndCheck& check) : inner_(inner), check_(check) {}
    std::int64_t Read(void* buffer, std::size_t n) override;
    bool Seek(std::int64_t offset, int whence) override { return inner_.Seek(offset, whence); }
    std::int64_t Tell() override { return inner_.Tell(); }
    bool CanSeek() const override { return false; }
    std::optional<std::int64_t> Size() override { return inner_.Size(); }

private:
    ByteSource& inner_;
    OggEndCheck& check_;
};

}  // namespace dmkit

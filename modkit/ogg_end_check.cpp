/*
 * Tells whether an Ogg stream finishes on a page flagged end-of-stream, by running its bytes
 * through libogg's page sync. CheckTail feeds the end of a seekable source at once, CheckedSource
 * feeds each read as it passes, and the latest whole page decides.
 */
#include "ogg_end_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace dmkit {

OggEndCheck::OggEndCheck() { ogg_sync_init(&sync_); }

OggEndCheck::~OggEndCheck() { ogg_sync_clear(&sync_); }

void OggEndCheck::Feed(const void* bytes, std::size_t n) {
    if (n == 0) return;
    char* into = ogg_sync_buffer(&sync_, static_cast<long>(n));
    if (into == nullptr) return;
    std::memcpy(into, bytes, n);
    ogg_sync_wrote(&sync_, static_cast<long>(n));
    ogg_page page;
    for (;;) {
        // A positive step is a page's length; each such page overwrites the flag, so the last one
        // wins.
        const long step = ogg_sync_pageseek(&sync_, &page);
        if (step == 0) break;              // the rest is not a whole page yet
        if (step > 0) lastPageEnds_ = ogg_page_eos(&page) != 0;  // step < 0: bytes skipped
    }
}

std::unique_ptr<OggEndCheck> CheckTail(ByteSource& source) {
    if (!source.CanSeek()) return nullptr;
    const std::int64_t back = source.Tell();
    if (back < 0 || !source.Seek(0, SEEK_END)) return nullptr;
    const std::int64_t size = source.Tell();
    // A size of 200000 starts at 69386; a source within kTailBytes is read from 0.
    const std::int64_t from = size > OggEndCheck::kTailBytes ? size - OggEndCheck::kTailBytes : 0;
    auto check = std::make_unique<OggEndCheck>();
    bool read = size >= 0 && source.Seek(from, SEEK_SET);
    if (read) {
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
        std::size_t got = 0;
        while (got < tail.size()) {
            const std::int64_t n = source.Read(tail.data() + got, tail.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        read = got == tail.size();
        check->Feed(tail.data(), got);
    }
    // The seek back is tried first, so the position is restored even when the tail came up short.
    if (!source.Seek(back, SEEK_SET) || !read) return nullptr;
    return check;
}

std::int64_t CheckedSource::Read(void* buffer, std::size_t n) {
    const std::int64_t got = inner_.Read(buffer, n);
    if (got > 0) check_.Feed(buffer, static_cast<std::size_t>(got));
    return got;
}

}  // namespace dmkit

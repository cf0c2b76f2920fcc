/*
 * Serves a byte vector to a module through its input callbacks, with the stream object as their
 * context. Open rewinds and hands out the id that GetSize, Seek and Read then check, refusing any
 * other. Seek and Read share one position.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

namespace {
MemoryStream& Of(void* ctx) { return *static_cast<MemoryStream*>(ctx); }
}  // namespace

DmBool DM_CALL MemoryStream::Open(void* ctx, int32_t* streamData, DmBool* canSetPos) {
    auto& s = Of(ctx);
    ++s.opens;
    s.at = 0;
    *streamData = s.streamData;
    *canSetPos = s.canSeek ? 1 : 0;
    return 1;
}

DmBool DM_CALL MemoryStream::Close(void* ctx, int32_t) {
    ++Of(ctx).closes;
    return 1;
}

DmBool DM_CALL MemoryStream::GetSize(void* ctx, int32_t streamData, int32_t* size) {
    auto& s = Of(ctx);
    if (streamData != s.streamData) return 0;
    *size = static_cast<int32_t>(s.bytes.size());
    return 1;
}

DmBool DM_CALL MemoryStream::Seek(void* ctx, int32_t streamData, int32_t* newPos, int32_t mode) {
    auto& s = Of(ctx);
    if (streamData != s.streamData) return 0;
    // Mode 1 reports the position, even when canSeek is false; any other mode moves to *newPos
    // counted from the start, and the size itself is still in range.
    if (mode == 1) {
        *newPos = static_cast<int32_t>(s.at);
        return 1;
    }
    if (!s.canSeek || *newPos < 0 || static_cast<size_t>(*newPos) > s.bytes.size()) return 0;
    s.at = *newPos;
    return 1;
}

DmBool DM_CALL MemoryStream::Read(void* ctx, int32_t streamData, void* buffer, int32_t toRead, int32_t* read) {
    auto& s = Of(ctx);
    if (streamData != s.streamData || toRead < 0) return 0;
    const auto left = static_cast<int64_t>(s.bytes.size()) - s.at;
    // With 10 bytes, at 8 and 4 wanted, n is 2; the next read succeeds with 0 bytes.
    const auto n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(toRead, left)));
    if (n > 0) std::memcpy(buffer, s.bytes.data() + s.at, static_cast<size_t>(n));
    s.at += n;
    *read = n;
    return 1;
}

}  // namespace testing_support

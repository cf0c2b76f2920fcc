// libFuzzer target: the wave header walk and the reads after it, over an
// arbitrary byte stream handed in through the input callbacks.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stream_settings.h"
#include "wave_input.h"

namespace {

// A cursor over the fuzzer's bytes, which it borrows without copying. Seek and Read keep 0 <= at
// <= size, so size - at is never negative.
struct Stream {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t at = 0;
};

Stream& Of(void* ctx) { return *static_cast<Stream*>(ctx); }

DmBool DM_CALL Open(void*, int32_t* sd, DmBool* canSeek) {
    *sd = 1;
    *canSeek = 1;
    return 1;
}
DmBool DM_CALL Close(void*, int32_t) { return 1; }
DmBool DM_CALL GetSize(void* ctx, int32_t, int32_t* size) {
    *size = static_cast<int32_t>(Of(ctx).size);
    return 1;
}
// Mode 1 only reports the offset; any other mode moves to *pos.
DmBool DM_CALL Seek(void* ctx, int32_t, int32_t* pos, int32_t mode) {
    auto& s = Of(ctx);
    if (mode == 1) {
        *pos = static_cast<int32_t>(s.at);
        return 1;
    }
    // An offset equal to size is accepted, and the next Read then delivers 0 bytes. A refused move
    // leaves the offset as it was.
    if (*pos < 0 || *pos > s.size) return 0;
    s.at = *pos;
    return 1;
}
DmBool DM_CALL Read(void* ctx, int32_t, void* buf, int32_t n, int32_t* got) {
    auto& s = Of(ctx);
    // Clamps the request to what is left: with size 10, at 8 and n 4, k is 2 and the next call
    // gives 0. The end is thus a successful call with a short count, and a negative n copies
    // nothing.
    const std::int64_t k = n < s.size - s.at ? n : s.size - s.at;
    if (k > 0) std::memcpy(buf, s.data + s.at, static_cast<size_t>(k));
    s.at += k > 0 ? k : 0;
    *got = static_cast<int32_t>(k > 0 ? k : 0);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    Stream stream{data, static_cast<std::int64_t>(size)};
    dmkit::StreamSettings s;
    s.InputMode = imCallback;
    s.OpenCallback = &Open;
    s.CloseCallback = &Close;
    s.GetSizeCallback = &GetSize;
    s.SeekCallback = &Seek;
    s.ReadCallback = &Read;
    s.InUserData = &stream;
    std::atomic<std::int32_t> lastError{errNone};
    // Declared after stream, s and lastError, so it is destroyed before the objects it was given.
    riffdec::WaveInput input(s, lastError);
    input.Open();
    if (!input.ParseWaveHeader()) return 0;
    input.Rewind();
    (void)input.DurationMs();
    // An end limit from the stream's size, so that some runs stop short of the data's end.
    if (size % 3 == 0) s.EndLimit.store(static_cast<std::uint32_t>(size) * 5u);
    std::vector<std::uint8_t> block;
    // At most 64 blocks of up to 16384 bytes are requested, 1 MiB in all, which bounds a run
    // whatever length the header claims.
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t n = input.NextBlockSize(16384);
        if (n == 0) break;
        block.resize(n);
        if (input.Read(block.data(), n) == 0) break;
        (void)input.PositionMs();
    }
    // Both seeks run however the loop ended; the second target grows with the input, 7000 ms for
    // 1000 bytes.
    input.SeekMs(1000);
    input.SeekMs(static_cast<std::uint32_t>(size) * 7u);
    return 0;
}

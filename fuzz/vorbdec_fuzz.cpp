// libFuzzer target: the Ogg Vorbis module's open and decode path over an
// arbitrary byte stream handed in through the input callbacks. The first
// byte picks a seekable or a front-to-back stream, an end limit and a seek;
// the rest is the stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "module_error.h"
#include "stream_settings.h"
#include "text_info.h"
#include "vorbis_input.h"

namespace {

struct Stream {
    const std::uint8_t* data;
    std::int64_t size;
    bool canSeek;
    std::int64_t at = 0;
};

Stream& Of(void* ctx) { return *static_cast<Stream*>(ctx); }

DmBool DM_CALL Open(void* ctx, int32_t* sd, DmBool* canSeek) {
    *sd = 1;
    *canSeek = Of(ctx).canSeek ? 1 : 0;
    return 1;
}
DmBool DM_CALL Close(void*, int32_t) { return 1; }
DmBool DM_CALL GetSize(void* ctx, int32_t, int32_t* size) {
    *size = static_cast<int32_t>(Of(ctx).size);
    return 1;
}
DmBool DM_CALL Seek(void* ctx, int32_t, int32_t* pos, int32_t mode) {
    auto& s = Of(ctx);
    if (mode == 1) {
        *pos = static_cast<int32_t>(s.at);
        return 1;
    }
    if (!s.canSeek || *pos < 0 || *pos > s.size) return 0;
    s.at = *pos;
    return 1;
}
DmBool DM_CALL Read(void* ctx, int32_t, void* buf, int32_t n, int32_t* got) {
    auto& s = Of(ctx);
    const std::int64_t k = n < s.size - s.at ? n : s.size - s.at;
    if (k > 0) std::memcpy(buf, s.data + s.at, static_cast<size_t>(k));
    s.at += k > 0 ? k : 0;
    *got = static_cast<int32_t>(k > 0 ? k : 0);
    return 1;
}

// Decodes at most this much per run, so that a tiny stream that claims hours
// of audio does not stall the fuzzer.
constexpr std::size_t kMaxDecodedBytes = 4u << 20;

void DecodeSome(vorbdec::VorbisInput& input) {
    std::vector<std::uint8_t> block(16384);
    std::size_t total = 0;
    while (total < kMaxDecodedBytes) {
        const std::uint32_t n = input.NextBlockSize(16384);
        if (n == 0) break;
        const std::uint32_t got = input.Read(block.data(), n);
        if (got == 0 || got > n) break;
        total += got;
        (void)input.PositionMs();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    Stream stream{data + 1, static_cast<std::int64_t>(size - 1), (options & 1) != 0};
    dmkit::StreamSettings s;
    s.InputMode = imCallback;
    s.OpenCallback = &Open;
    s.CloseCallback = &Close;
    s.GetSizeCallback = &GetSize;
    s.SeekCallback = &Seek;
    s.ReadCallback = &Read;
    s.InUserData = &stream;
    if (options & 2) s.EndLimit.store(static_cast<std::uint32_t>(options) * 37u);

    vorbdec::VorbisInput input(s);
    try {
        input.Open();
        input.StartDecoder();
    } catch (const dmkit::ModuleError&) {
        return 0;
    }
    DmTextInfo text;
    vorbdec::FillTextInfo(text, input.Comments());
    try {
        (void)input.DurationMs();
    } catch (const dmkit::ModuleError&) {
    }
    if (options & 4) input.SeekMs(static_cast<std::uint32_t>(options >> 3) * 111u);
    DecodeSome(input);
    input.SeekMs(0);
    input.SeekMs(0xFFFFFFFFu);
    input.Rewind();
    try {
        input.StartDecoder();  // a second start, as DmInitStream after an ended playback
        DecodeSome(input);
    } catch (const dmkit::ModuleError&) {
    }
    return 0;
}

// libFuzzer target: the Ogg Vorbis module's open and decode path over an
// arbitrary byte stream handed in through the input callbacks. The first
// byte picks a seekable or a front-to-back stream, an end limit and a seek;
// the rest is the stream.
#include <cstdint>
#include <vector>

#include "memory_stream.h"
#include "module_error.h"
#include "stream_settings.h"
#include "text_info.h"
#include "vorbis_input.h"

namespace {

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
    testing_support::MemoryStream stream;
    stream.bytes.assign(data + 1, data + size);
    stream.canSeek = (options & 1) != 0;
    dmkit::StreamSettings s;
    s.InputMode = imCallback;
    s.OpenCallback = &testing_support::MemoryStream::Open;
    s.CloseCallback = &testing_support::MemoryStream::Close;
    s.GetSizeCallback = &testing_support::MemoryStream::GetSize;
    s.SeekCallback = &testing_support::MemoryStream::Seek;
    s.ReadCallback = &testing_support::MemoryStream::Read;
    s.InUserData = &stream;
    if (options & 2) s.EndLimit.store(static_cast<std::uint32_t>(options) * 37u);

    std::atomic<std::int32_t> lastError{errNone};
    vorbdec::VorbisInput input(s, lastError);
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

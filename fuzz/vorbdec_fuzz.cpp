// libFuzzer target: the Ogg Vorbis module's open, decode and seek paths over
// an arbitrary byte stream handed in through the input callbacks, driven the
// way the playback engine drives them. Three bytes of options come first, the
// stream follows:
//   byte 0: bit 0 the stream can seek, bit 1 an end limit, bit 2 a start
//           limit (the move before the first block), bit 3 seeks between
//           blocks (forward, back, past the end, to the start)
//   byte 1: the start limit, in steps of 29 ms
//   byte 2: the first seek target and the end limit's distance, 31 ms steps
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "memory_stream.h"
#include "module_error.h"
#include "stream_input_fuzz.h"
#include "stream_settings.h"
#include "text_info.h"
#include "vorbis_input.h"

namespace {

constexpr std::size_t kOptionBytes = 3;
// Decodes at most this much per pass, so that a tiny stream that claims
// hours of audio does not stall the fuzzer.
constexpr std::size_t kMaxDecodedBytes = 4u << 20;
constexpr std::uint32_t kBlock = 16384;

// Reads blocks until the end as the engine does; with seeks, one seek after
// each of the first blocks. Blocks must hold whole frames and never exceed
// the size asked for.
void Decode(vorbdec::VorbisInput& input, bool seeks, std::uint32_t seekMs) {
    const std::uint32_t targets[] = {seekMs, seekMs / 3, seekMs * 7 + 100000, 0, seekMs + 1};
    std::vector<std::uint8_t> block(kBlock);
    const std::uint32_t frameBytes = input.format().FrameBytes();
    std::size_t total = 0;
    for (std::size_t blocks = 0; total < kMaxDecodedBytes; ++blocks) {
        const std::uint32_t n = input.NextBlockSize(kBlock);
        if (n == 0) break;
        if (n > kBlock || n % frameBytes != 0) std::abort();
        const std::uint32_t got = input.Read(block.data(), n);
        if (got > n || got % frameBytes != 0) std::abort();
        if (got == 0) break;
        total += got;
        (void)input.PositionMs();
        if (seeks && blocks < std::size(targets)) input.SeekMs(targets[blocks]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < kOptionBytes) return 0;
    const std::uint8_t options = data[0];
    const std::uint32_t startMs = data[1] * 29u;
    const std::uint32_t seekMs = data[2] * 31u;
    testing_support::MemoryStream stream;
    stream.bytes.assign(data + kOptionBytes, data + size);
    dmkit::StreamSettings s;
    fuzzing::UseCallerStream(s, stream, (options & 1) != 0);
    if (options & 2) s.EndLimit.store(startMs + seekMs + 1);
    const bool startLimit = (options & 4) != 0;
    const bool seeks = (options & 8) != 0;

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
    } catch (const dmkit::LengthUnknown&) {
    }
    // A playback, then what follows its end: seeks, the rewind, a second one.
    if (startLimit) input.SeekMs(startMs);
    Decode(input, seeks, seekMs);
    input.SeekMs(seekMs);
    input.SeekMs(0xFFFFFFFFu);
    input.Rewind();
    Decode(input, seeks, seekMs / 2);
    try {
        input.StartDecoder();  // DmInitStream after an ended playback
        if (startLimit) input.SeekMs(startMs);
        Decode(input, seeks, seekMs);
    } catch (const dmkit::ModuleError&) {
    }
    return 0;
}

// libFuzzer target: the FLAC module's open, decode and seek paths over an
// arbitrary byte stream (native or Ogg FLAC) handed in through the input
// callbacks, driven the way the playback engine drives them; the option
// byte of stream_input_fuzz.h comes first. Blocks must hold whole frames and
// never exceed the size asked for.
#include <cstdint>
#include <cstdlib>

#include "flac_input.h"
#include "stream_input_fuzz.h"
#include "text_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    return fuzzing::FuzzInput<flacdec::FlacInput>(data, size, [](flacdec::FlacInput& in) {
        DmTextInfo text;
        flacdec::FillTextInfo(text, in.Comments());
        // What the engine relies on: a block is whole frames.
        std::uint8_t block[4096];
        const std::uint32_t n = in.NextBlockSize(sizeof block);
        if (n % in.format().FrameBytes() != 0 || n > sizeof block) std::abort();
        const std::uint32_t got = in.Read(block, n);
        if (got > n || got % in.format().FrameBytes() != 0) std::abort();
    });
}

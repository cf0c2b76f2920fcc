// libFuzzer target: the Ogg Opus module's open, decode and seek paths (its
// input over libopusfile) over an arbitrary byte stream handed in through the
// input callbacks; the first byte is the option byte of stream_input_fuzz.h,
// the rest the stream.
#include <cstdint>

#include "opus_input.h"
#include "stream_input_fuzz.h"
#include "text_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    return fuzzing::FuzzInput<opusdec::OpusInput>(data, size, [](opusdec::OpusInput& in) {
        DmTextInfo text;
        opusdec::FillTextInfo(text, in.Tags());
    });
}

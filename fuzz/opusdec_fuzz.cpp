// libFuzzer target: the Ogg Opus module's open, decode and seek paths (its
// input over libopusfile) over an arbitrary byte stream handed in through the
// input callbacks; the first byte is the option byte of stream_input_fuzz.h,
// the rest the stream.
#include <atomic>
#include <cstdint>

#include "opus_input.h"
#include "stream_input_fuzz.h"
#include "text_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    testing_support::MemoryStream stream;
    stream.bytes.assign(data + 1, data + size);
    dmkit::StreamSettings s;
    fuzzing::UseCallerStream(s, stream, data[0]);
    std::atomic<std::int32_t> lastError{errNone};
    opusdec::OpusInput input(s, lastError);
    fuzzing::Exercise(input, data[0], [](opusdec::OpusInput& in) {
        DmTextInfo text;
        opusdec::FillTextInfo(text, in.Tags());
    });
    return 0;
}

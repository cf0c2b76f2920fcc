// libFuzzer target: the Ogg Vorbis module's open and decode path over an
// arbitrary byte stream handed in through the input callbacks; the first
// byte is the option byte of stream_input_fuzz.h, the rest the stream.
#include <cstdint>

#include "stream_input_fuzz.h"
#include "text_info.h"
#include "vorbis_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    testing_support::MemoryStream stream;
    stream.bytes.assign(data + 1, data + size);
    dmkit::StreamSettings s;
    fuzzing::UseCallerStream(s, stream, data[0]);
    vorbdec::VorbisInput input(s);
    fuzzing::Exercise(input, data[0], [](vorbdec::VorbisInput& in) {
        DmTextInfo text;
        vorbdec::FillTextInfo(text, in.Comments());
    });
    return 0;
}

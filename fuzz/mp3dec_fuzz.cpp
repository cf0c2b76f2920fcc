// libFuzzer target: the MPEG audio module's probe, open, decode and seek paths
// over an arbitrary byte stream handed in through the input callbacks, driven
// the way the playback engine drives them (see stream_input_fuzz.h for the
// option byte that comes first), with the ID3 text fields read.
#include <cstdint>

#include "mp3_input.h"
#include "stream_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    return fuzzing::FuzzInput<mp3dec::Mp3Input>(data, size, [](mp3dec::Mp3Input& in) {
        DmTextInfo text;
        in.FillTexts(text);
        (void)in.BitRate();
    });
}

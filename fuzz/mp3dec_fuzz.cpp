// libFuzzer target: the MPEG audio module's probe, open, decode and seek paths
// over an arbitrary byte stream handed in through the input callbacks, driven
// the way the playback engine drives them (see stream_input_fuzz.h for the
// option byte that comes first), with the ID3 text fields read.
#include <atomic>
#include <cstdint>

#include "mp3_input.h"
#include "stream_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    testing_support::MemoryStream stream;
    stream.bytes.assign(data + 1, data + size);
    dmkit::StreamSettings s;
    fuzzing::UseCallerStream(s, stream, data[0]);
    std::atomic<std::int32_t> lastError{errNone};
    mp3dec::Mp3Input input(s, lastError);
    fuzzing::Exercise(input, data[0], [](mp3dec::Mp3Input& in) {
        DmTextInfo text;
        in.FillTexts(text);
        (void)in.BitRate();
    });
    return 0;
}

// libFuzzer target: the FFmpeg module's open and decode path (the module's
// input over the FFmpeg layer) over an arbitrary byte stream handed in
// through the input callbacks; the first byte is the option byte of
// stream_input_fuzz.h, the rest the stream.
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "media_input.h"
#include "stream_input_fuzz.h"
#include "text_info.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);  // damaged input makes FFmpeg talk on every run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    return fuzzing::FuzzInput<ffdec::MediaInput>(data, size, [](ffdec::MediaInput& in) {
        DmTextInfo text;
        ffdec::FillTextInfo(text, in.decoder());
    });
}

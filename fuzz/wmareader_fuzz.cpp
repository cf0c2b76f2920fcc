// libFuzzer target: the reader library's open and decode path over an
// arbitrary byte stream, through FFmpeg's custom I/O context: open as the
// reader opens (ASF only), every attribute answered into the module's
// buffers and into small ones, the whole stream decoded (within a bound),
// and a seek; and the length its header states, read from the same bytes.
// The first byte picks a seekable or a front-to-back stream and the seek
// target; the rest is the stream.
#include <cstdint>
#include <memory>

#include "media_decoder.h"
#include "media_error.h"
#include "media_reader.h"
#include "memory_source.h"
#include "reader_attributes.h"
#include "sample_time.h"
#include "stated_length.h"

namespace {

// Decodes at most this much per run, so that a tiny stream that claims hours
// of audio does not stall the fuzzer.
constexpr std::size_t kMaxDecodedBytes = 1u << 20;

void DecodeSome(ffmedia::MediaDecoder& decoder, std::size_t limit) {
    std::size_t total = 0;
    while (total < limit) {
        const auto block = decoder.NextBlock(16384);
        if (block.empty()) break;
        total += block.size();
        (void)decoder.frame();
    }
}

void AnswerAll(const std::vector<wmareader::Attribute>& attributes) {
    for (const auto& a : attributes) {
        for (const std::uint16_t capacity : {std::uint16_t{512}, std::uint16_t{3}}) {
            wma::WideChar name[1024];
            std::uint8_t value[512];
            std::uint16_t nameCapacity = capacity == 3 ? 4 : 1024;
            std::uint16_t valueCapacity = capacity;
            std::int32_t type = 0;
            wmareader::AnswerAttribute(a, name, &nameCapacity, &type, value, &valueCapacity);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    if (const auto stated = wmareader::ReadStatedLength({data + 1, size - 1}))
        (void)wmareader::EarliestEndFrame(stated, 44100);
    auto source = std::make_unique<media_testing::MemorySource>(media_testing::Bytes(data + 1, data + size),
                                                                (options & 1) != 0);
    try {
        auto decoder = ffmedia::MediaDecoder::Open(std::move(source), wmareader::ReaderOpenOptions());
        AnswerAll(wmareader::ReadAttributes(*decoder));
        DecodeSome(*decoder, kMaxDecodedBytes);
        const std::uint32_t ms = static_cast<std::uint32_t>(options >> 1) * 50u;
        if (decoder->SeekFrame(platform::FrameAtMs(ms, decoder->info().pcm.rate))) DecodeSome(*decoder, 65536);
        decoder->SeekFrame(0);
        DecodeSome(*decoder, 65536);
    } catch (const ffmedia::MediaError&) {
    }
    return 0;
}

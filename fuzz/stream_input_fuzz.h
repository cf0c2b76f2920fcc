// What the modules' fuzz targets share: the caller's stream over the fuzzer's
// bytes, and one run of a module's input over it (open, read the format,
// text and length, seek, decode, seek to both ends, rewind, start again).
// The first byte of the fuzzer's data is an option byte: bit 0 a seekable
// stream, bit 1 an end limit, bit 2 a seek before decoding (to a time taken
// from the bits above).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "memory_stream.h"
#include "module_error.h"
#include "stream_settings.h"
#include "stream_source.h"

namespace fuzzing {

// Decodes at most this much per run, so that a tiny stream that claims hours
// of audio does not stall the fuzzer.
inline constexpr std::size_t kMaxDecodedBytes = 4u << 20;

// Callback input over stream, seekable or not.
inline void UseCallerStream(dmkit::StreamSettings& s, testing_support::MemoryStream& stream, bool canSeek) {
    stream.canSeek = canSeek;
    s.InputMode = imCallback;
    s.OpenCallback = &testing_support::MemoryStream::Open;
    s.CloseCallback = &testing_support::MemoryStream::Close;
    s.GetSizeCallback = &testing_support::MemoryStream::GetSize;
    s.SeekCallback = &testing_support::MemoryStream::Seek;
    s.ReadCallback = &testing_support::MemoryStream::Read;
    s.InUserData = &stream;
}

// Callback input over stream, and an end limit, as the option byte says.
inline void UseCallerStream(dmkit::StreamSettings& s, testing_support::MemoryStream& stream, std::uint8_t options) {
    UseCallerStream(s, stream, (options & 1) != 0);
    if (options & 2) s.EndLimit.store(static_cast<std::uint32_t>(options) * 37u);
}

template <typename Input>
void DecodeSome(Input& input) {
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

// readText(input) fills the module's text block once the format is read.
template <typename Input, typename ReadText>
void Exercise(Input& input, std::uint8_t options, ReadText readText) {
    try {
        input.Open();
        input.StartDecoder();
    } catch (const dmkit::ModuleError&) {
        return;
    }
    readText(input);
    try {
        (void)input.DurationMs();
    } catch (const dmkit::ModuleError&) {
    } catch (const dmkit::LengthUnknown&) {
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
}

// One run of a format module's input over data: the option byte first, the
// rest the caller's stream.
template <typename Input, typename ReadText>
int FuzzInput(const std::uint8_t* data, std::size_t size, ReadText readText) {
    if (size < 1) return 0;
    testing_support::MemoryStream stream;
    stream.bytes.assign(data + 1, data + size);
    dmkit::StreamSettings s;
    UseCallerStream(s, stream, data[0]);
    std::atomic<std::int32_t> lastError{errNone};
    Input input(s, lastError);
    Exercise(input, data[0], readText);
    return 0;
}

}  // namespace fuzzing

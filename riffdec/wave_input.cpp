#include "wave_input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "fmt_chunk.h"
#include "module_error.h"
#include "sample_time.h"

namespace riffdec {

using platform::FrameAtMs;
using platform::MsAtFrame;

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IdIs(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Data sizes that streaming writers leave in place of the real one.
bool IsStreamedSize(std::uint32_t size) { return size == 0 || size == 0xFFFFFFFFu; }

}  // namespace

void WaveInput::Open() {
    Close();
    stream_ = s_.InputMode == imCallback ? OpenCallbackStream(s_) : OpenFileStream(s_.InputName.value_or(""));
    dataOffset_ = 0;
    declaredSize_ = 0;
    streamed_ = false;
    fileHeld_ = 0;
}

bool WaveInput::ParseWaveHeader() {
    if (!stream_) return false;
    std::array<std::uint8_t, 12> riff{};
    if (!stream_->Seek(0) || stream_->Read(riff.data(), 12) != 12) return false;
    if (!IdIs(riff.data(), "RIFF") || !IdIs(riff.data() + 8, "WAVE")) return false;

    // Offsets are 64-bit: a chunk size near 4 GiB must end the walk, not wrap it.
    const std::uint64_t end = stream_->Size().value_or(std::numeric_limits<std::uint64_t>::max());
    std::uint64_t at = 12;
    bool foundData = false;
    bool fmtValid = true;
    std::array<std::uint8_t, 8> header{};
    if (stream_->Read(header.data(), 8) != 8) return false;
    at += 8;
    while (!IdIs(header.data(), "\0\0\0\0")) {
        const std::uint32_t size = Le32(header.data() + 4);
        if (IdIs(header.data(), "fmt ")) {
            if (!ParseFmt(size, fmtValid)) return false;
        } else if (IdIs(header.data(), "data")) {
            dataOffset_ = at;
            declaredSize_ = size;
            streamed_ = IsStreamedSize(size);
            fileHeld_ = end > at ? end - at : 0;
            foundData = true;
            if (streamed_) break;  // the rest of the stream is audio data
        }
        at += size + (size & 1u);
        if (at >= end || !stream_->Seek(at) || stream_->Read(header.data(), 8) != 8) break;
        at += 8;
    }
    // Refuse what the conversions cannot take: a short fmt chunk, zero fields,
    // or samples narrower than a byte (positions count whole bytes per sample).
    return foundData && fmtValid && s_.FormatTag == 1 && s_.Channels != 0 && s_.SampleRate != 0 &&
           s_.Bits >= 8;
}

bool WaveInput::ParseFmt(std::uint32_t size, bool& valid) {
    std::array<std::uint8_t, kExtensibleFmtSize> body{};
    const std::uint32_t want = std::min(size, kExtensibleFmtSize);
    if (stream_->Read(body.data(), want) != want) return false;
    const auto fields = ReadFmtFields(body.data(), size);
    valid = fields.has_value();
    if (fields) {
        s_.FormatTag = fields->formatTag;
        s_.Channels = fields->channels;
        s_.SampleRate = fields->sampleRate;
        s_.Bits = fields->bits;
    }
    return true;
}

void WaveInput::Rewind() {
    if (stream_ && stream_->Seek(dataOffset_)) s_.Position.store(0);
}

bool WaveInput::ReadExact(std::uint8_t* buffer, std::uint32_t n) {
    return stream_ && stream_->Read(buffer, n) == n;
}

std::uint64_t WaveInput::FrameBytes() const {
    const std::uint64_t frame = (std::uint64_t{s_.Bits} + 7) / 8 * s_.Channels;
    return frame == 0 ? 1 : frame;
}

std::uint64_t WaveInput::ByteOfFrame(std::uint64_t frame) const {
    const std::uint64_t frameBytes = FrameBytes();
    if (frame > std::numeric_limits<std::uint64_t>::max() / frameBytes) return std::numeric_limits<std::uint64_t>::max();
    return frame * frameBytes;
}

std::uint32_t WaveInput::MsAtByte(std::uint64_t byte) const { return MsAtFrame(byte / FrameBytes(), s_.SampleRate); }

WaveInput::Extent WaveInput::DataExtent() {
    std::uint64_t held = fileHeld_;
    if (s_.InputMode == imCallback) {
        // The caller's stream may change size; ask each time, as the size callback promises.
        const auto size = stream_->Size();
        if (!size) throw dmkit::ModuleError(errInput, "input size callback refused");
        held = *size > dataOffset_ ? *size - dataOffset_ : 0;
    }
    if (streamed_) return {held, false};
    if (held >= declaredSize_) return {declaredSize_, false};
    // Cut off: the whole frames that are there.
    return {held - held % FrameBytes(), true};
}

std::uint64_t WaveInput::Size() { return stream_ ? DataExtent().playable : 0; }

std::uint64_t WaveInput::Tell() {
    if (!stream_) return 0;
    const std::uint64_t at = stream_->Tell();
    return at > dataOffset_ ? at - dataOffset_ : 0;
}

std::uint32_t WaveInput::DurationMs() {
    if (!stream_) return 0;
    return MsAtByte(streamed_ ? Size() : declaredSize_);
}

bool WaveInput::SeekMs(std::uint32_t ms) {
    if (!stream_) return false;
    // 64 bits: a far target must fail, not wrap to a place inside the data.
    const std::uint64_t target = ByteOfFrame(FrameAtMs(ms, s_.SampleRate));
    const Extent data = DataExtent();
    if (target >= data.playable) {
        // Audio the header promises but the stream lacks: the input failed.
        if (data.cutOff && target < declaredSize_) lastError_.store(errInput);
        return false;
    }
    const std::uint64_t was = stream_->Tell();
    if (!stream_->Seek(dataOffset_ + target)) {
        stream_->Seek(was);
        return false;
    }
    s_.Position.store(PositionMs());
    return true;
}

void WaveInput::Close() {
    if (stream_) {
        stream_->Close();
        stream_.reset();
    }
}

std::uint32_t WaveInput::NextBlockSize(std::uint32_t maxBlock) {
    if (!stream_) return 0;
    const std::uint64_t at = Tell();
    std::uint64_t block = maxBlock;
    const std::uint32_t endLimit = s_.EndLimit.load();
    if (endLimit != dmkit::kNoEndLimit) {
        const std::uint64_t endByte = ByteOfFrame(FrameAtMs(endLimit, s_.SampleRate));
        if (endByte <= at) return 0;
        block = std::min(block, endByte - at);
    }
    const Extent data = DataExtent();
    if (data.playable <= at) {
        if (data.cutOff) lastError_.store(errInput);
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(block, data.playable - at));
}

std::uint32_t WaveInput::PositionMs() { return MsAtByte(Tell()); }

std::uint32_t WaveInput::Read(std::uint8_t* buffer, std::uint32_t size) {
    if (ReadExact(buffer, size)) return size;
    // Fewer bytes than the stream's size promised: the data cannot be read on.
    // (The partial block is not delivered.)
    lastError_.store(errInput);
    return 0;
}

}  // namespace riffdec

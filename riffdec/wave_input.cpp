#include "wave_input.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "module_error.h"

namespace riffdec {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// 16-bit field, sign-extended to 32 bits as the header fields are stored.
std::int32_t Le16Signed(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

bool IdIs(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

constexpr std::uint32_t kFmtFieldsSize = 16;

}  // namespace

std::uint32_t BytesToMs(std::uint32_t bytes, const dmkit::StreamSettings& s) {
    return bytes / s.Bits * 8 / s.SampleRate / s.Channels * 1000;
}

void WaveInput::Open() {
    Close();
    stream_ = s_.InputMode == imCallback ? OpenCallbackStream(s_) : OpenFileStream(s_.InputName.value_or(""));
    dataOffset_ = 0;
    dataSize_ = 0;
}

bool WaveInput::ParseWaveHeader() {
    if (!stream_) return false;
    std::array<std::uint8_t, 12> riff{};
    if (!stream_->Seek(0) || stream_->Read(riff.data(), 12) != 12) return false;
    if (!IdIs(riff.data(), "RIFF") || !IdIs(riff.data() + 8, "WAVE")) return false;

    // Offsets are 64-bit: a chunk size near 4 GiB must end the walk, not wrap it.
    const std::uint64_t end = stream_->Size().value_or(UINT64_MAX);
    std::uint64_t at = 12;
    bool foundData = false;
    bool fmtValid = true;
    std::array<std::uint8_t, 8> header{};
    if (stream_->Read(header.data(), 8) != 8) return false;
    at += 8;
    while (!IdIs(header.data(), "\0\0\0\0")) {
        const std::uint32_t size = Le32(header.data() + 4);
        if (IdIs(header.data(), "fmt ")) {
            // Only the first 16 bytes carry fields; an extension is skipped.
            std::array<std::uint8_t, kFmtFieldsSize> fmt{};
            const std::uint32_t want = std::min(size, kFmtFieldsSize);
            if (stream_->Read(fmt.data(), want) != want) return false;
            fmtValid = size >= kFmtFieldsSize;
            if (fmtValid) {
                s_.FormatTag = Le16Signed(fmt.data());
                s_.Channels = static_cast<std::uint32_t>(Le16Signed(fmt.data() + 2));
                s_.SampleRate = Le32(fmt.data() + 4);
                s_.Bits = static_cast<std::uint32_t>(Le16Signed(fmt.data() + 14));
            }
        } else if (IdIs(header.data(), "data")) {
            if (at > 0xFFFFFFFFu) break;
            dataOffset_ = static_cast<std::uint32_t>(at);
            // A data chunk that claims more than the stream holds plays what is there.
            const std::uint64_t held = end > at ? end - at : 0;
            dataSize_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, held));
            foundData = true;
        }
        at += size + (size & 1u);
        if (at >= end || !stream_->Seek(at) || stream_->Read(header.data(), 8) != 8) break;
        at += 8;
    }
    // Refuse what the conversions cannot take: a short fmt chunk, zero fields,
    // or samples narrower than a byte (the seek arithmetic divides by bits / 8).
    return foundData && fmtValid && s_.FormatTag == 1 && s_.Channels != 0 && s_.SampleRate != 0 &&
           s_.Bits >= 8;
}

void WaveInput::Rewind() {
    if (stream_ && stream_->Seek(dataOffset_)) s_.Position.store(0);
}

bool WaveInput::ReadExact(std::uint8_t* buffer, std::uint32_t n) {
    return stream_ && stream_->Read(buffer, n) == n;
}

std::uint32_t WaveInput::Size() {
    if (!stream_) return 0;
    if (s_.InputMode != imCallback) return dataSize_;
    // The caller's stream may change size; ask each time, as the size callback promises.
    const auto size = stream_->Size();
    if (!size) throw dmkit::ModuleError(errInput, "input size callback refused");
    const std::uint64_t held = *size > dataOffset_ ? *size - dataOffset_ : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(dataSize_, held));
}

std::uint32_t WaveInput::Tell() {
    if (!stream_) return 0;
    const std::uint64_t at = stream_->Tell();
    return at > dataOffset_ ? static_cast<std::uint32_t>(at - dataOffset_) : 0;
}

bool WaveInput::SeekMs(std::uint32_t ms) {
    // 64 bits: a far target must fail, not wrap to a place inside the data.
    const std::uint64_t target = (std::uint64_t{ms / 1000} * s_.Bits / 8) * s_.Channels * s_.SampleRate;
    if (!stream_ || target >= Size()) return false;
    const std::uint64_t was = stream_->Tell();
    if (!stream_->Seek(static_cast<std::uint64_t>(dataOffset_) + target)) {
        stream_->Seek(was);
        return false;
    }
    s_.Position.store(Tell() / (s_.Bits / 8) / s_.SampleRate / s_.Channels * 1000);
    return true;
}

void WaveInput::Close() {
    if (stream_) {
        stream_->Close();
        stream_.reset();
    }
}

std::uint32_t WaveInput::NextBlockSize(std::uint32_t maxBlock) {
    const std::uint32_t size = Size();
    const std::uint32_t at = Tell();
    return std::min(size > at ? size - at : 0u, maxBlock);
}

std::uint32_t WaveInput::Read(std::uint8_t* buffer, std::uint32_t size) {
    // A short read counts as the end: the partial block is not delivered.
    return ReadExact(buffer, size) ? size : 0;
}

}  // namespace riffdec

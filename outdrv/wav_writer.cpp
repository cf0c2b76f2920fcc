#include "wav_writer.h"

#include <algorithm>
#include <array>

namespace outdrv {

namespace {

constexpr std::uint32_t kRiffSizeOffset = 4;
constexpr std::uint32_t kDataSizeOffset = 42;
constexpr std::uint32_t kFmtSize = 18;
constexpr std::uint16_t kPcmTag = 1;

class LittleEndian {
public:
    void Text(const char (&id)[5]) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(id[i]));
    }
    void U16(std::uint16_t v) {
        Byte(static_cast<std::uint8_t>(v));
        Byte(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return used_; }

private:
    void Byte(std::uint8_t b) { bytes_.at(used_++) = b; }
    std::array<std::uint8_t, WavWriter::kHeaderSize> bytes_{};
    std::size_t used_ = 0;
};

bool PatchU32(BufferedFile& file, std::uint32_t offset, std::uint32_t value) {
    LittleEndian le;
    le.U32(value);
    return file.WriteAt(offset, le.data(), le.size());
}

// RIFF size for N data bytes: the header after the size field, the data and
// the pad byte after odd data.
std::uint32_t RiffSizeFor(std::uint32_t dataSize) {
    return (WavWriter::kHeaderSize - 8) + dataSize + (dataSize & 1u);
}

}  // namespace

WavFormat WavFormatFor(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits) {
    WavFormat f;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSecond = sampleRate;
    f.averageBytesPerSecond = (channels * bits * sampleRate) >> 3;
    f.blockAlign = static_cast<std::uint16_t>((channels * bits) / 8);
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    return f;
}

bool WavWriter::Open(const std::string& path, const WavFormat& format) {
    dataBytes_ = 0;
    handedBytes_ = 0;
    blockAlign_ = format.blockAlign != 0 ? format.blockAlign : 1;
    if (!file_.Create(path)) return false;
    LittleEndian header;
    header.Text("RIFF");
    header.U32(0);
    header.Text("WAVE");
    header.Text("fmt ");
    header.U32(kFmtSize);
    header.U16(kPcmTag);
    header.U16(format.channels);
    header.U32(format.samplesPerSecond);
    header.U32(format.averageBytesPerSecond);
    header.U16(format.blockAlign);
    header.U16(format.bitsPerSample);
    header.U16(0);  // no extra format bytes
    header.Text("data");
    header.U32(0);
    return file_.Append(header.data(), header.size());
}

bool WavWriter::Append(const std::uint8_t* block, std::uint32_t size) {
    if (dataBytes_ + size > maxDataBytes_) return false;
    handedBytes_ += size;
    if (!file_.Append(block, size)) return false;
    dataBytes_ += size;
    return true;
}

bool WavWriter::Finish() {
    const bool odd = (dataBytes_ & 1) != 0;
    const std::uint8_t pad = 0;
    const auto dataSize = static_cast<std::uint32_t>(dataBytes_);
    const bool ok = (!odd || file_.Append(&pad, 1)) && file_.Flush() &&
                    PatchU32(file_, kDataSizeOffset, dataSize) &&
                    PatchU32(file_, kRiffSizeOffset, RiffSizeFor(dataSize));
    if (file_.failed()) DescribeWhatReachedTheFile();
    return file_.Close() && ok;
}

void WavWriter::DescribeWhatReachedTheFile() {
    const auto held = file_.SizeOnDisk();
    if (!held || *held < kHeaderSize) return;  // not even the header: nothing to describe
    // The data that went out in order, the part of a block that was being
    // written when the loss came included (but not a pad byte).
    std::uint64_t data = std::min<std::uint64_t>(*held - kHeaderSize, handedBytes_);
    data -= data % blockAlign_;
    const auto dataSize = static_cast<std::uint32_t>(data);
    // The pad byte is counted only where a byte follows the data.
    const auto riffSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(RiffSizeFor(dataSize), *held - 8));
    LittleEndian sizes;
    sizes.U32(dataSize);
    sizes.U32(riffSize);
    if (file_.PatchAfterFailure(kDataSizeOffset, sizes.data(), 4)) {
        file_.PatchAfterFailure(kRiffSizeOffset, sizes.data() + 4, 4);
    }
}

}  // namespace outdrv

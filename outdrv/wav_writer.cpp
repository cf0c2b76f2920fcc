#include "wav_writer.h"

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
    if (!file_.Append(block, size)) return false;
    dataBytes_ += size;
    return true;
}

bool WavWriter::Finish() {
    const bool odd = (dataBytes_ & 1) != 0;
    const std::uint8_t pad = 0;
    const auto dataSize = static_cast<std::uint32_t>(dataBytes_);
    const std::uint32_t riffSize = (kHeaderSize - 8) + dataSize + (odd ? 1 : 0);
    const bool ok = (!odd || file_.Append(&pad, 1)) && file_.Flush() &&
                    PatchU32(file_, kDataSizeOffset, dataSize) &&
                    PatchU32(file_, kRiffSizeOffset, riffSize);
    return file_.Close() && ok;
}

}  // namespace outdrv

/*
 * Writes PCM data behind a RIFF/WAVE header whose sizes are known only at the end. Open writes the
 * header with placeholder sizes, Append adds and counts data, and Finish pads, flushes and patches
 * the sizes in place. A file that outgrows the 32-bit sizes becomes RF64, provided room for the
 * 64-bit sizes was reserved at Open. On a stream that cannot seek back the placeholders stay.
 * After a failed write, Finish describes only the data that reached the file.
 */
#include "wav_writer.h"

#include <algorithm>
#include <array>

namespace outdrv {

namespace {

constexpr std::uint32_t kRiffSizeOffset = 4;
constexpr std::uint32_t kPlainFmtSize = 18;
constexpr std::uint32_t kExtensibleFmtSize = 40;
constexpr std::uint16_t kExtensionSize = 22;  // the extensible fields after the extension size
constexpr std::uint32_t kDs64Size = 28;       // 64-bit RIFF size, data size, sample count; empty table
// The reserved chunk directly follows "RIFF", the RIFF size and "WAVE", four bytes each.
constexpr std::uint32_t kDs64Offset = 12;
constexpr std::uint16_t kPcmTag = 1;
constexpr std::uint16_t kExtensibleTag = 0xFFFE;

// KSDATAFORMAT_SUBTYPE_PCM as it lies in the file.
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Builds header bytes one at a time by shifting, so the result does not depend on the host's byte
// order.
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
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Bytes(const std::uint8_t* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    void Byte(std::uint8_t b) { bytes_.push_back(b); }
    std::vector<std::uint8_t> bytes_;
};

void PutFmtChunk(LittleEndian& out, const WavFormat& f) {
    out.Text("fmt ");
    out.U32(f.extensible ? kExtensibleFmtSize : kPlainFmtSize);
    out.U16(f.extensible ? kExtensibleTag : kPcmTag);
    out.U16(f.channels);
    out.U32(f.samplesPerSecond);
    out.U32(f.averageBytesPerSecond);
    out.U16(f.blockAlign);
    out.U16(f.bitsPerSample);
    if (!f.extensible) {
        out.U16(0);  // no extra format bytes
        return;
    }
    out.U16(kExtensionSize);
    out.U16(f.validBitsPerSample);
    out.U32(f.channelMask);
    out.Bytes(kPcmSubFormat.data(), kPcmSubFormat.size());
}

// The header with both sizes unknown: 0 while a file is written,
// 0xFFFFFFFF on a stream that never patches them.
std::vector<std::uint8_t> HeaderBytes(const WavFormat& format, bool reserveDs64, bool streaming) {
    const std::uint32_t unknownSize = streaming ? 0xFFFFFFFFu : 0;
    LittleEndian header;
    header.Text("RIFF");
    header.U32(unknownSize);
    header.Text("WAVE");
    // The placeholder has exactly the size of a ds64 chunk, 8 + 28 bytes, so SizePatches can
    // overwrite it without moving anything behind it; readers skip a JUNK chunk.
    if (reserveDs64) {
        header.Text("JUNK");
        header.U32(kDs64Size);
        header.Zeros(kDs64Size);
    }
    PutFmtChunk(header, format);
    // The data size must stay the header's last field: SizePatches finds it at headerSize_ - 4.
    header.Text("data");
    header.U32(unknownSize);
    return std::move(header.bytes());
}

}  // namespace

// Indexed by channel count: 2 gives 0x3 (front left and right), 6 gives 0x3F. Zero or more than
// eight channels give 0, which assigns no speakers.
std::uint32_t DefaultChannelMask(std::uint32_t channels) {
    static constexpr std::array<std::uint32_t, 9> kMasks = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
    return channels < kMasks.size() ? kMasks[channels] : 0;
}

WavFormat WavFormatFor(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits) {
    WavFormat f;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSecond = sampleRate;
    if (channels <= 2 && bits <= 16) {
        f.averageBytesPerSecond = (channels * bits * sampleRate) >> 3;
        f.blockAlign = static_cast<std::uint16_t>((channels * bits) / 8);
        f.bitsPerSample = static_cast<std::uint16_t>(bits);
        return f;
    }
    // Samples are stored in whole bytes: 20 bits take a 24-bit container with 20 valid bits, so
    // six channels make an 18-byte frame.
    const std::uint32_t containerBits = (bits + 7) / 8 * 8;
    f.extensible = true;
    f.blockAlign = static_cast<std::uint16_t>(channels * (containerBits / 8));
    f.averageBytesPerSecond = f.blockAlign * sampleRate;
    f.bitsPerSample = static_cast<std::uint16_t>(containerBits);
    f.validBitsPerSample = static_cast<std::uint16_t>(bits);
    f.channelMask = DefaultChannelMask(channels);
    return f;
}

std::optional<std::uint64_t> ExpectedDataBytes(std::optional<std::uint32_t> lengthMs, const WavFormat& format) {
    if (!lengthMs) return std::nullopt;
    const double bytes = static_cast<double>(*lengthMs) / 1000.0 * format.blockAlign * format.samplesPerSecond;
    // The range test comes first because converting a double too large for the integer type is
    // undefined. Adding 1 after truncation keeps the estimate from falling short: 1000 ms of
    // 16-bit stereo at 44100 Hz gives 176401.
    return bytes >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(bytes) + 1;
}

// An unknown length counts as too long. A known one gets a quarter on top, as it is only an
// estimate. The first two comparisons keep the subtraction and the later sum from wrapping, even
// for UINT64_MAX.
bool WavWriter::MayOutgrowRiff(std::optional<std::uint64_t> expectedDataBytes) const {
    if (!expectedDataBytes) return true;
    const std::uint64_t margin = *expectedDataBytes / 4;
    return *expectedDataBytes > maxSize32_ || margin > maxSize32_ - *expectedDataBytes ||
           RiffSizeFor(*expectedDataBytes + margin) > maxSize32_;
}

bool WavWriter::Open(const std::string& path, const WavFormat& format, bool reserveDs64) {
    // Set before WriteHeader, which chooses the placeholder sizes by it.
    streaming_ = false;
    return file_.Create(path) && WriteHeader(format, reserveDs64);
}

bool WavWriter::Open(int fd, const WavFormat& format, bool canSeekBack, bool reserveDs64) {
    streaming_ = !canSeekBack;
    // Without seeking back, the reserved chunk could never be turned into ds64, so none is
    // written.
    return file_.Adopt(fd) && WriteHeader(format, reserveDs64 && canSeekBack);
}

bool WavWriter::WriteHeader(const WavFormat& format, bool reserveDs64) {
    dataBytes_ = 0;
    handedBytes_ = 0;
    // Later used as a divisor, so it must not be zero.
    blockAlign_ = format.blockAlign != 0 ? format.blockAlign : 1;
    ds64Reserved_ = reserveDs64;
    const std::vector<std::uint8_t> header = HeaderBytes(format, reserveDs64, streaming_);
    headerSize_ = static_cast<std::uint32_t>(header.size());
    return file_.Append(header.data(), header.size());
}

std::uint32_t WavWriter::HeaderSizeFor(const WavFormat& format, bool reserveDs64) {
    // Streaming changes only the placeholder values, not the length. A plain header has 46 bytes,
    // an extensible one 68, and the reserved chunk adds 36.
    return static_cast<std::uint32_t>(HeaderBytes(format, reserveDs64, false).size());
}

// Leaves room for data right behind the header and counts it as written, so the final sizes
// include it. Works only before the first Append, and not on a stream.
bool WavWriter::SkipData(std::uint64_t bytes) {
    if (streaming_ || dataBytes_ != 0) return false;
    if (!ds64Reserved_ && RiffSizeFor(bytes) > maxSize32_) return false;
    if (!file_.Flush() || !file_.MoveTo(headerSize_ + bytes)) return false;
    dataBytes_ = bytes;
    handedBytes_ = bytes;
    return true;
}

bool WavWriter::Append(const std::uint8_t* block, std::uint32_t size) {
    // Refuses the block before any of it is written, so a file without reserved room never exceeds
    // what its 32-bit sizes can express.
    if (!ds64Reserved_ && !streaming_ && RiffSizeFor(dataBytes_ + size) > maxSize32_) return false;
    // Counted before the write, so that a block that fails halfway is still within the bound
    // DescribeWhatReachedTheFile uses; dataBytes_ grows only on success.
    handedBytes_ += size;
    if (!file_.Append(block, size)) return false;
    dataBytes_ += size;
    return true;
}

std::vector<WavWriter::Patch> WavWriter::SizePatches(std::uint64_t dataSize, std::uint64_t riffSize) const {
    const std::uint64_t dataSizeOffset = headerSize_ - 4;
    std::vector<Patch> patches;
    auto add = [&](std::uint64_t offset, LittleEndian& le) { patches.push_back({offset, std::move(le.bytes())}); };
    // A reserved chunk that turns out not to be needed simply stays JUNK.
    if (riffSize <= maxSize32_) {
        LittleEndian data, riff;
        data.U32(static_cast<std::uint32_t>(dataSize));
        riff.U32(static_cast<std::uint32_t>(riffSize));
        add(dataSizeOffset, data);
        add(kRiffSizeOffset, riff);
        return patches;
    }
    LittleEndian ds64, data, id;
    ds64.Text("ds64");
    ds64.U32(kDs64Size);
    ds64.U64(riffSize);
    ds64.U64(dataSize);
    ds64.U64(dataSize / blockAlign_);  // sample frames
    ds64.U32(0);                       // no table of other chunk sizes
    data.U32(0xFFFFFFFFu);
    id.Text("RF64");
    id.U32(0xFFFFFFFFu);
    add(kDs64Offset, ds64);
    add(dataSizeOffset, data);
    // Comes last, so the file is called RF64 only once the ds64 chunk it relies on is in place.
    add(0, id);
    return patches;
}

bool WavWriter::Finish() {
    // RIFF chunks are padded to an even length; the pad byte is not part of the data size.
    const bool odd = (dataBytes_ & 1) != 0;
    const std::uint8_t pad = 0;
    bool ok = (!odd || file_.Append(&pad, 1)) && file_.Flush();
    if (streaming_) return file_.Close() && ok;
    for (const Patch& p : SizePatches(dataBytes_, RiffSizeFor(dataBytes_))) {
        ok = ok && file_.WriteAt(p.offset, p.bytes.data(), p.bytes.size());
    }
    if (file_.failed()) DescribeWhatReachedTheFile();
    // Close stands first so that the file is closed even when an earlier step failed.
    return file_.Close() && ok;
}

void WavWriter::DescribeWhatReachedTheFile() {
    const auto held = file_.SizeOnDisk();
    if (!held || *held < headerSize_) return;  // not even the header: nothing to describe
    // The data that went out in order, the part of a block that was being
    // written when the loss came included (but not a pad byte).
    std::uint64_t data = std::min<std::uint64_t>(*held - headerSize_, handedBytes_);
    // Drops a partial last frame: with 4-byte frames, 1005 bytes that reached the file are
    // described as 1004.
    data -= data % blockAlign_;
    // The pad byte is counted only where a byte follows the data.
    const std::uint64_t riffSize = std::min<std::uint64_t>(RiffSizeFor(data), *held - 8);
    for (const Patch& p : SizePatches(data, riffSize)) {
        if (!file_.PatchAfterFailure(p.offset, p.bytes.data(), p.bytes.size())) return;
    }
}

}  // namespace outdrv

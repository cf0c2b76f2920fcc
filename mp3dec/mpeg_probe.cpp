/*
 * Decides from the opening bytes of a stream whether MPEG audio frames start there, and where.
 * ProbeMpegStart steps over leading ID3v2 tags by the sizes they state, reads one window, skips
 * zero bytes and parses a frame header. That header counts only when a second, matching one
 * confirms it, at the distance FrameBytes works out or, for free format, wherever one turns up.
 * Nothing is kept between calls, and bytes are reached only through the ReadAt callback, so the
 * result depends on its answers alone.
 */
#include "mpeg_probe.h"

#include <array>
#include <cstring>

namespace mp3dec {

namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kId3HeaderBytes = 10;
// Each tag costs one read. With more tags than this in a row the window opens on "ID3", which
// fails as a frame header, so the stream is refused.
constexpr int kMaxLeadingTags = 8;
// Holds zero padding after the tags, the longest frame (2881 bytes) and the next header.
constexpr std::size_t kWindowBytes = 8192;

// Kilobits per second by [row][index]: MPEG-1 layers I, II, III; MPEG-2 and
// 2.5 layer I; MPEG-2 and 2.5 layers II and III.
constexpr std::array<std::array<std::uint16_t, 15>, 5> kBitrates{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<std::uint32_t, 3> kMpeg1Rates{44100, 48000, 32000};

// The side information lies between the frame header and the Xing or Info tag. In MPEG-1 stereo
// that puts the tag at byte 4 + 32 = 36 of the frame, in mono at 4 + 17 = 21.
std::size_t SideInfoBytes(const MpegFrameHeader& h) {
    if (h.version == 10) return h.mono ? 17 : 32;
    return h.mono ? 9 : 17;
}

MpegStart::LengthHeader LengthHeaderOf(const std::uint8_t* frame, std::size_t size, const MpegFrameHeader& h) {
    using Header = MpegStart::LengthHeader;
    if (h.layer != 3) return Header::None;
    const auto tagAt = [&](std::size_t at, const char* tag) {
        return at + 4 <= size && std::memcmp(frame + at, tag, 4) == 0;
    };
    const std::size_t xing = kHeaderBytes + SideInfoBytes(h);
    if (tagAt(xing, "Xing")) return Header::Xing;
    if (tagAt(xing, "Info")) return Header::Info;
    // Unlike Xing, VBRI stands at byte 36 whatever the version and channel mode.
    return tagAt(kHeaderBytes + 32, "VBRI") ? Header::Vbri : Header::None;
}

// The bytes of the ID3v2 tag that starts bytes (header, body, footer); 0 when none does.
std::int64_t Id3v2TagBytes(const std::vector<std::uint8_t>& b) {
    if (b.size() < kId3HeaderBytes || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
    if (b[3] == 0xFF || b[4] == 0xFF) return 0;
    std::int64_t size = 0;
    // The size is four bytes of seven bits each, highest first, so a set top bit means this is no
    // tag. Bytes 00 00 02 01 give 2 * 128 + 1 = 257, and with the 10 header bytes the tag takes
    // 267.
    for (int i = 6; i < 10; ++i) {
        if ((b[i] & 0x80) != 0) return 0;
        size = size << 7 | b[i];
    }
    const bool footer = (b[5] & 0x10) != 0;
    return static_cast<std::int64_t>(kId3HeaderBytes) + size + (footer ? 10 : 0);
}

}  // namespace

std::size_t MpegFrameHeader::FrameBytes() const {
    if (bitrate == 0 || rate == 0) return 0;
    const std::size_t pad = padding ? 1 : 0;
    if (layer == 1) return (12 * bitrate / rate + pad) * 4;
    const std::uint32_t perSlot = layer == 3 && version != 10 ? 72 : 144;
    // MPEG-1 layer III at 128000 bit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, 418
    // with padding. Rounding up instead would miss the next header by a byte.
    return perSlot * bitrate / rate + pad;
}

// Bit rate, padding and channel mode are left out because they may change from frame to frame
// within one stream.
bool MpegFrameHeader::Matches(const MpegFrameHeader& other) const {
    return version == other.version && layer == other.layer && rate == other.rate;
}

std::optional<MpegFrameHeader> ParseFrameHeader(const std::uint8_t* b, std::size_t size) {
    if (size < kHeaderBytes || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    // These are the reserved values of each field. Refusing them here also keeps the table lookups
    // below in range: a bit rate row has 15 entries and the rate table 3.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2) {
        return std::nullopt;
    }
    MpegFrameHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    const std::size_t row = h.version == 10 ? static_cast<std::size_t>(h.layer - 1) : h.layer == 1 ? 3 : 4;
    h.bitrate = kBitrates[row][static_cast<std::size_t>(bitrateIndex)] * 1000u;
    // The lower versions halve and quarter the MPEG-1 rates: index 0 is 44100, 22050 or 11025 Hz.
    h.rate = kMpeg1Rates[static_cast<std::size_t>(rateIndex)] / (h.version == 10 ? 1 : h.version == 20 ? 2 : 4);
    h.padding = (b[2] & 2) != 0;
    h.mono = (b[3] >> 6) == 3;
    return h;
}

std::optional<MpegStart> ProbeMpegStart(const ReadAt& readAt) {
    std::int64_t offset = 0;
    for (int tags = 0; tags < kMaxLeadingTags; ++tags) {
        const std::int64_t tag = Id3v2TagBytes(readAt(offset, kId3HeaderBytes));
        if (tag == 0) break;
        offset += tag;
    }
    const std::vector<std::uint8_t> w = readAt(offset, kWindowBytes);
    std::size_t at = 0;
    while (at < w.size() && w[at] == 0) ++at;
    const auto first = ParseFrameHeader(w.data() + at, w.size() - at);
    if (!first) return std::nullopt;
    const std::size_t length = first->FrameBytes();
    bool followed = false;
    if (length != 0) {
        const std::size_t next = at + length;
        // A stream of one frame ends where that frame does (or in a tag after it).
        if (next + kHeaderBytes > w.size()) {
            // A window shorter than requested is taken as the end of the stream, so a missing next
            // header is accepted. In a full window the frame stays unconfirmed and is refused.
            followed = w.size() < kWindowBytes;
        } else {
            const auto second = ParseFrameHeader(w.data() + next, w.size() - next);
            followed = second && second->Matches(*first);
        }
    } else {
        // Free format: the frame's length shows only where the next header stands.
        for (std::size_t next = at + kHeaderBytes; next + kHeaderBytes <= w.size() && !followed; ++next) {
            const auto second = ParseFrameHeader(w.data() + next, w.size() - next);
            // The second header must be free format too, which rules out many chance matches
            // inside the frame's own data.
            followed = second && second->Matches(*first) && second->bitrate == 0;
        }
    }
    if (!followed) return std::nullopt;
    MpegStart start;
    start.audioOffset = offset + static_cast<std::int64_t>(at);
    start.first = *first;
    start.lengthHeader = LengthHeaderOf(w.data() + at, w.size() - at, *first);
    return start;
}

}  // namespace mp3dec

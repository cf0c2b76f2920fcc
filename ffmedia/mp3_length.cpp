/*
 * Works out an MP3's playing length from its opening bytes, without decoding. ReadMp3Header finds
 * the first frame behind a leading tag, reads one block there and hands it to FromFirstFrame,
 * which parses memory only. The steps share the source's read position, so each seeks before it
 * reads, and the source is rewound at the end.
 */
#include "mp3_length.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace ffmedia {

namespace {

constexpr std::size_t kId3HeaderBytes = 10;
constexpr std::size_t kFirstFrameBytes = 4096;
// The delay of the decoder itself, which FFmpeg adds to a LAME header's
// encoder delay and takes from its padding.
constexpr std::uint64_t kDecoderDelay = 529;

std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// End of data and a failed read both stop the loop, so callers see either only as a short count.
std::size_t ReadFully(ByteSource& source, std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::int64_t r = source.Read(out + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// Where the audio starts: after an ID3v2 tag, when there is one.
std::int64_t AudioStart(ByteSource& source) {
    std::array<std::uint8_t, kId3HeaderBytes> id3{};
    if (!source.SeekTo(0) || ReadFully(source, id3.data(), id3.size()) != id3.size()) return 0;
    if (std::memcmp(id3.data(), "ID3", 3) != 0) return 0;
    // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257. The size leaves out the
    // 10-byte header and the equally long footer, which are added below.
    const std::int64_t size = (id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F);
    const bool footer = (id3[5] & 0x10) != 0;
    return static_cast<std::int64_t>(kId3HeaderBytes) * (footer ? 2 : 1) + size;
}

std::optional<Mp3Header> FromFirstFrame(const std::vector<std::uint8_t>& f, std::int64_t start) {
    if (f.size() < 4 || f[0] != 0xFF || (f[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (f[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (f[1] >> 1) & 3;    // 1: Layer III
    if (version == 1 || layer != 1) return std::nullopt;
    const bool mono = (f[3] >> 6) == 3;
    const bool mpeg1 = version == 3;
    // The Xing tag follows the 4-byte frame header and the side information, so in a mono MPEG-1
    // frame it starts at byte 21.
    const std::size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t at = 4 + sideInfo;
    if (f.size() < at + 8) return std::nullopt;
    if (std::memcmp(&f[at], "Xing", 4) != 0 && std::memcmp(&f[at], "Info", 4) != 0) return std::nullopt;
    const std::uint32_t flags = Be32(&f[at + 4]);
    at += 8;
    if ((flags & 1) == 0 || f.size() < at + 4) return std::nullopt;  // no frame count
    const std::uint64_t frames = Be32(&f[at]);
    at += 4;
    Mp3Header header;
    if (flags & 2) {
        if (f.size() < at + 4) return std::nullopt;
        header.framesEnd = start + Be32(&f[at]);
        at += 4;
    }
    // Optional fields are stepped over unread; the size check before the encoder name covers the
    // move.
    if (flags & 4) at += 100;  // seek table
    if (flags & 8) at += 4;    // quality
    const std::uint64_t perFrame = mpeg1 ? 1152 : 576;
    const std::uint64_t total = frames * perFrame;
    header.playedFrames = total;
    if (f.size() < at + 24) return header;
    const char* encoder = reinterpret_cast<const char*>(&f[at]);
    if (std::memcmp(encoder, "LAME", 4) != 0 && std::memcmp(encoder, "Lavf", 4) != 0 &&
        std::memcmp(encoder, "Lavc", 4) != 0) {
        return header;
    }
    // Two 12-bit numbers share three bytes: 24 03 E8 gives delay 0x240 = 576 and padding 0x3E8 =
    // 1000.
    const std::uint64_t delay = static_cast<std::uint64_t>(f[at + 21]) << 4 | f[at + 22] >> 4;
    const std::uint64_t padding = static_cast<std::uint64_t>(f[at + 22] & 0x0F) << 8 | f[at + 23];
    const std::uint64_t skipped = delay + kDecoderDelay;
    // With 100 MPEG-1 frames and those values, end is 115200 + 529 - 1000 = 114729, and 114729 -
    // 1105 = 113624 play. Padding under 529 cuts nothing; the inner min keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t end = std::min(total, total + kDecoderDelay - std::min(padding, total + kDecoderDelay));
    header.playedFrames = end > skipped ? end - skipped : 0;
    return header;
}

}  // namespace

std::optional<Mp3Header> ReadMp3Header(ByteSource& source) {
    if (!source.CanSeek()) return std::nullopt;
    const std::int64_t start = AudioStart(source);
    std::vector<std::uint8_t> frame(kFirstFrameBytes);
    std::optional<Mp3Header> header;
    if (source.SeekTo(start)) {
        // Shrunk to what was read, so the parser's size checks hold for a short file.
        frame.resize(ReadFully(source, frame.data(), frame.size()));
        header = FromFirstFrame(frame, start);
    }
    source.SeekTo(0);
    return header;
}

}  // namespace ffmedia

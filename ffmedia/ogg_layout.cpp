#include "ogg_layout.h"

extern "C" {
#include <libavutil/crc.h>
}

#include <algorithm>
#include <array>
#include <cstring>

namespace ffmedia {

namespace {

constexpr std::size_t kHeaderBytes = 27;
constexpr std::size_t kLargestPage = kHeaderBytes + 255 + 255 * 255;
constexpr std::uint8_t kFirstPageOfStream = 0x02;
constexpr std::uint8_t kLastPageOfStream = 0x04;
constexpr std::int64_t kNoGranule = -1;
// The identification header's start is all a link's length needs.
constexpr std::size_t kIdentificationBytes = 64;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int64_t Le64(const std::uint8_t* p) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

struct PageHeader {
    std::uint8_t flags = 0;
    std::int64_t granule = 0;
    std::uint32_t serial = 0;
    std::size_t headerBytes = 0;  // with the segment table
    std::size_t bodyBytes = 0;
};

// The header at p when the bytes up to end hold it (with its segment table).
std::optional<PageHeader> ParseHeader(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < static_cast<std::ptrdiff_t>(kHeaderBytes) || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0)
        return std::nullopt;
    PageHeader h;
    h.flags = p[5];
    h.granule = Le64(p + 6);
    h.serial = Le32(p + 14);
    const std::size_t segments = p[26];
    h.headerBytes = kHeaderBytes + segments;
    if (end - p < static_cast<std::ptrdiff_t>(h.headerBytes)) return std::nullopt;
    for (std::size_t i = 0; i < segments; ++i) h.bodyBytes += p[kHeaderBytes + i];
    return h;
}

bool ChecksumHolds(const std::uint8_t* page, std::size_t size) {
    static const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
    Bytes copy(page, page + size);
    std::memset(copy.data() + 22, 0, 4);
    // FFmpeg's table for this polynomial gives the sum with its bytes swapped.
    const std::uint32_t sum = av_crc(table, 0, copy.data(), copy.size());
    return (sum >> 24 | (sum >> 8 & 0xFF00) | (sum << 8 & 0xFF0000) | sum << 24) == Le32(page + 22);
}

bool ReadAt(ByteSource& source, std::int64_t offset, Bytes& out, std::size_t n) {
    out.resize(n);
    if (!source.SeekTo(offset)) return false;
    std::size_t got = 0;
    while (got < n) {
        const std::int64_t r = source.Read(out.data() + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return true;
}


// The last whole page with a sound checksum in the file's last bytes. Bytes
// after it that begin like a page are a page cut short; other bytes (a tag
// some tools append) do not count.
std::optional<OggEnd> ReadTail(ByteSource& source, std::int64_t size) {
    const std::int64_t span = std::min<std::int64_t>(size, 2 * kLargestPage);
    Bytes tail;
    if (!ReadAt(source, size - span, tail, static_cast<std::size_t>(span))) return std::nullopt;
    const std::uint8_t* begin = tail.data();
    const std::uint8_t* end = begin + tail.size();
    for (std::size_t at = tail.size() >= 4 ? tail.size() - 4 : 0;; --at) {
        const auto h = ParseHeader(begin + at, end);
        const std::size_t pageBytes = h ? h->headerBytes + h->bodyBytes : 0;
        if (h && at + pageBytes <= tail.size() && ChecksumHolds(begin + at, pageBytes)) {
            const std::uint8_t* rest = begin + at + pageBytes;
            const std::size_t restBytes = static_cast<std::size_t>(end - rest);
            const bool cutPageAfter = restBytes > 0 && std::memcmp(rest, "OggS", std::min<std::size_t>(restBytes, 4)) == 0;
            return OggEnd{!cutPageAfter && (h->flags & kLastPageOfStream) != 0};
        }
        if (at == 0) return std::nullopt;
    }
}

// The length rule of a stream's codec, from its identification header.
struct LinkCodec {
    std::uint32_t rate = 0;
    std::uint64_t preSkip = 0;
};

std::optional<LinkCodec> IdentifyCodec(const Bytes& id) {
    const auto starts = [&id](const char* magic, std::size_t n) {
        return id.size() >= n && std::memcmp(id.data(), magic, n) == 0;
    };
    if (starts("OpusHead", 8) && id.size() >= 12) {
        return LinkCodec{48000, static_cast<std::uint64_t>(id[10] | id[11] << 8)};  // Opus always decodes at 48 kHz
    }
    if (starts("\x01vorbis", 7) && id.size() >= 16) return LinkCodec{Le32(id.data() + 12), 0};
    if (starts("\x7F" "FLAC", 5) && id.size() >= 30) {
        // Mapping header (9 bytes), "fLaC", the STREAMINFO block header, then its 20-bit rate.
        const std::uint8_t* info = id.data() + 17;
        return LinkCodec{static_cast<std::uint32_t>(info[10] << 12 | info[11] << 4 | info[12] >> 4), 0};
    }
    if (starts("Speex   ", 8) && id.size() >= 40) return LinkCodec{Le32(id.data() + 36), 0};
    return std::nullopt;
}

struct WalkedLink {
    std::optional<std::uint32_t> audioSerial;
    LinkCodec codec;
    std::int64_t lastGranule = kNoGranule;
    bool known = true;
};

// Walks every page from the start, reading headers only; a link begins with
// the first-page marks of its streams.
std::vector<OggLink> WalkLinks(ByteSource& source, std::int64_t size) {
    std::vector<WalkedLink> walked;
    bool previousWasFirstPage = false;
    Bytes header;
    Bytes id;
    for (std::int64_t at = 0; at + static_cast<std::int64_t>(kHeaderBytes) <= size;) {
        if (!ReadAt(source, at, header, kHeaderBytes + 255)) break;
        const auto h = ParseHeader(header.data(), header.data() + header.size());
        if (!h) break;
        const std::int64_t body = at + static_cast<std::int64_t>(h->headerBytes);
        if ((h->flags & kFirstPageOfStream) != 0) {
            if (!previousWasFirstPage || walked.empty()) walked.emplace_back();
            WalkedLink& link = walked.back();
            if (!link.audioSerial && ReadAt(source, body, id, std::min<std::size_t>(h->bodyBytes, kIdentificationBytes))) {
                if (const auto codec = IdentifyCodec(id)) {
                    link.audioSerial = h->serial;
                    link.codec = *codec;
                }
            }
        } else if (!walked.empty() && walked.back().audioSerial == h->serial && h->granule != kNoGranule) {
            walked.back().lastGranule = h->granule;
        }
        previousWasFirstPage = (h->flags & kFirstPageOfStream) != 0;
        at = body + static_cast<std::int64_t>(h->bodyBytes);
    }
    std::vector<OggLink> links;
    for (const WalkedLink& w : walked) {
        if (!w.audioSerial) continue;  // a link without audio plays nothing
        if (w.codec.rate == 0 || w.lastGranule < 0) return {};
        const auto granule = static_cast<std::uint64_t>(w.lastGranule);
        links.push_back({granule > w.codec.preSkip ? granule - w.codec.preSkip : 0, w.codec.rate});
    }
    return links;
}

}  // namespace

std::optional<OggEnd> ReadOggEnd(ByteSource& source) {
    if (!source.CanSeek()) return std::nullopt;
    const auto size = source.Size();
    Bytes first;
    if (!size || !ReadAt(source, 0, first, kHeaderBytes + 255)) return std::nullopt;
    std::optional<OggEnd> end;
    if (ParseHeader(first.data(), first.data() + first.size())) end = ReadTail(source, *size);
    source.SeekTo(0);
    return end;
}

std::vector<OggLink> ReadOggLinks(ByteSource& source) {
    const auto size = source.Size();
    if (!source.CanSeek() || !size) return {};
    return WalkLinks(source, *size);
}

}  // namespace ffmedia

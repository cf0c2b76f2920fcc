/*
 * Converts between UTF-8 and UTF-16 one character at a time, through a decoder and two appenders
 * that work on whole code points. The strict and the file-name conversions share this code and
 * differ only in what they do with input that has no valid counterpart: the strict ones give up,
 * the file-name ones carry single bytes as unpaired low surrogates. The two cut functions only
 * look at the units around the cut and return views into the caller's text.
 */
#include "wide_text.h"

namespace platform {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One character starting at text[at]; advances at. Nothing for a malformed,
// overlong or out-of-range sequence, or a surrogate.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    // at has not moved on any failing path, which lets WidenFileName take the byte at that
    // position by itself and try again after it.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(next)) return std::nullopt;
        c = (c << 6) | (next & 0x3Fu);
    }
    // Indexed by sequence length, the smallest value that needs that many bytes. C0 80 decodes to
    // 0, which is below 0x80, and is refused as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    at += length;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
        // 0x200, give DE00.
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// A byte that is no part of a UTF-8 character, as a file name carries it.
constexpr char16_t kEscapedByte = 0xDC00;
// The range starts at 0x80 because a byte below that always decodes as a character and is never
// escaped.
bool IsEscapedByte(char16_t u) { return u >= kEscapedByte + 0x80 && u <= kEscapedByte + 0xFF; }

// UTF-16 to UTF-8; an unpaired low surrogate goes to escaped(unit, out),
// which answers false to refuse it.
template <typename Escaped>
std::optional<std::string> Narrow(std::u16string_view text, Escaped escaped) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A low surrogate seen here is always unpaired, since the one in a pair is skipped
        // together with its high half below.
        if (IsLowSurrogate(u)) {
            if (!escaped(u, out)) return std::nullopt;
            continue;
        }
        if (!IsHighSurrogate(u)) {
            AppendUtf8(out, u);
            continue;
        }
        // An unpaired high surrogate is refused for file names too, because escaped bytes use low
        // surrogates only.
        if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return std::nullopt;
        // Undoes the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
        // U+1F600.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
        ++i;
    }
    return out;
}

}  // namespace

std::optional<std::u16string> WidenUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = DecodeUtf8(text, at);
        if (!c) return std::nullopt;
        AppendUtf16(out, *c);
    }
    return out;
}

std::optional<std::string> NarrowToUtf8(std::u16string_view text) {
    return Narrow(text, [](char16_t, std::string&) { return false; });
}

std::u16string WidenFileName(std::string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        if (const auto c = DecodeUtf8(name, at)) {
            AppendUtf16(out, *c);
        } else {
            // Escapes one byte only, then decoding resumes at the next: a lone E9 becomes U+DCE9,
            // and a cut-off E2 82 becomes U+DCE2 U+DC82.
            out += static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(name[at++]));
        }
    }
    return out;
}

std::optional<std::string> NarrowFileName(std::u16string_view name) {
    return Narrow(name, [](char16_t u, std::string& out) {
        // U+DC41 is refused, for instance: it would stand for the byte 41, which WidenFileName
        // writes as a plain "A".
        if (!IsEscapedByte(u)) return false;
        out += static_cast<char>(u - kEscapedByte);
        return true;
    });
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[n] is the first byte left out, and it exists because text is longer than maxBytes. For
    // 61 C3 A9 cut to 2, A9 is a continuation byte, so n drops to 1 and only 61 is kept.
    std::size_t n = maxBytes;
    while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) --n;
    return text.substr(0, n);
}

std::u16string_view CutUtf16(std::u16string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    std::size_t n = maxUnits;
    // A high surrogate as the last unit kept would lose its partner, so it is dropped as well;
    // D83D DE00 cut to 1 gives an empty view.
    if (n > 0 && IsHighSurrogate(text[n - 1])) --n;
    return text.substr(0, n);
}

}  // namespace platform

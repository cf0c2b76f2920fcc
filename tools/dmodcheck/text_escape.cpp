/*
 * Walks a byte string one UTF-8 sequence at a time, either to rewrite it as printable text or to
 * judge whether it is plain text. SequenceLength decides where each sequence ends and whether it
 * is valid, and IsControl then classifies it. The two walks differ on a bad byte: Escaped writes
 * it as hex and goes on, IsUtf8Text gives up.
 */
#include "text_escape.h"

#include <cstdint>
#include <cstdio>

namespace dmodcheck {

namespace {

// The length of the valid UTF-8 sequence at text[at], 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t value = 0;
    // 0x80..0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms, so
    // none of them counts as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        value = value << 6 | (byte(at + i) & 0x3Fu);
    }
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    // U+0080..U+009F, the C1 controls.
    return length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0;
}

void AppendHex(std::string& to, std::string_view bytes) {
    for (const char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        to += hex;
    }
}

}  // namespace

std::string Escaped(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) {
            // Only one byte is given up, so the walk finds the next valid start: E2 82 41 becomes
            // \xE2\x82A.
            AppendHex(out, text.substr(at, 1));
            ++at;
            continue;
        }
        const std::string_view sequence = text.substr(at, length);
        if (IsControl(text, at, length)) {
            AppendHex(out, sequence);
        } else if (sequence == "\\") {
            // Doubled so that a backslash in the text cannot be taken for the start of an escape.
            out += "\\\\";
        } else {
            out += sequence;
        }
        at += length;
    }
    return out;
}

bool IsUtf8Text(std::string_view text, std::string_view allowed) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) return false;
        // Allowed is searched for single bytes, so a two-byte C1 control is refused whatever it
        // holds.
        if (IsControl(text, at, length) && (length != 1 || allowed.find(text[at]) == std::string_view::npos)) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace dmodcheck

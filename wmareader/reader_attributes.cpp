/*
 * Builds the list of attributes from the decoder's stream information and tags, and copies single
 * entries into a caller's buffers. ReadAttributes fixes the order that QueryAttribute's index
 * relies on; AnswerAttribute handles the sizes and the byte layout.
 */
#include "reader_attributes.h"

#include <cstring>
#include <initializer_list>

#include "wide_text.h"

namespace wmareader {

namespace {

struct TextAttribute {
    const char16_t* name;
    std::initializer_list<const char*> tags;  // FFmpeg's names, the first present wins
};

// Title, Copyright and WM/Year pass through FFmpeg under their own names.
const TextAttribute kTexts[] = {
    {u"Title", {"title"}},
    {u"Author", {"artist", "author"}},
    {u"WM/AlbumTitle", {"album"}},
    {u"Copyright", {"copyright"}},
    {u"Description", {"comment", "description"}},
    {u"WM/Genre", {"genre"}},
    {u"WM/Year", {"WM/Year", "date", "year"}},
};

Attribute Number(const char16_t* name, std::int32_t type, std::optional<std::uint32_t> value) {
    Attribute a;
    a.name = name;
    a.type = type;
    a.number = value;
    return a;
}

// Tries the tags in order: for Author, "author" is asked for only when "artist" is missing. With
// none present the result is empty, and the attribute later answers kNotImplemented.
std::optional<std::u16string> TagText(const ffmedia::MediaDecoder& decoder, std::initializer_list<const char*> tags) {
    for (const char* tag : tags) {
        if (auto value = decoder.Tag(tag)) return platform::WidenUtf8(*value);  // FFmpeg hands out UTF-8
    }
    return std::nullopt;
}

}  // namespace

std::vector<Attribute> ReadAttributes(const ffmedia::MediaDecoder& decoder, const std::optional<StatedLength>& stated) {
    const ffmedia::StreamInfo& info = decoder.info();
    std::vector<Attribute> all;
    all.push_back(Number(u"Duration", wma::kTypeNumber, stated ? std::optional(stated->durationMs) : info.durationMs));
    // A bit rate of 0 means unknown and makes the attribute absent rather than 0.
    all.push_back(Number(u"Bitrate", wma::kTypeNumber,
                         info.bitRate != 0 ? std::optional<std::uint32_t>(info.bitRate) : std::nullopt));
    all.push_back(Number(u"Seekable", wma::kTypeBoolean, info.seekable ? 1u : 0u));
    // Texts without a tag are added as well, since leaving one out would shift the indexes after
    // it.
    for (const TextAttribute& t : kTexts) {
        Attribute a;
        a.name = t.name;
        a.type = wma::kTypeText;
        a.text = TagText(decoder, t.tags);
        all.push_back(std::move(a));
    }
    return all;
}

// Name sizes count UTF-16 units with the terminating zero, value sizes count bytes. All checks
// come before the copying, so a failure leaves the name and value buffers untouched.
wma::HResult AnswerAttribute(const Attribute& attribute, wma::WideChar* name, std::uint16_t* nameCapacity,
                             std::int32_t* type, std::uint8_t* value, std::uint16_t* valueCapacity) {
    if (name == nullptr || nameCapacity == nullptr || type == nullptr || value == nullptr || valueCapacity == nullptr)
        return wma::kInvalidArg;
    if (!attribute.present()) return wma::kNotImplemented;
    const std::size_t nameUnits = attribute.name.size() + 1;
    // "Title" needs 6 units; a capacity of 5 fails and gets 6 back, so the caller can retry.
    if (*nameCapacity < nameUnits) {
        *nameCapacity = static_cast<std::uint16_t>(nameUnits);
        return wma::kBufferTooSmall;
    }
    std::u16string_view text;
    std::uint32_t number = 0;
    std::size_t valueBytes = sizeof number;
    if (attribute.text) {
        if (*valueCapacity < sizeof(char16_t)) return wma::kBufferTooSmall;
        // A long text is cut, not refused. 10 bytes hold 5 units, one of them for the zero, so
        // "Hello" becomes "Hell" and valueBytes is 10. The check above keeps the subtraction from
        // going below 0.
        text = platform::CutUtf16(*attribute.text, *valueCapacity / sizeof(char16_t) - 1);
        valueBytes = (text.size() + 1) * sizeof(char16_t);
    } else {
        if (*valueCapacity < sizeof number) return wma::kBufferTooSmall;
        // Set for certain: present() was true and there is no text.
        number = *attribute.number;
    }

    std::memcpy(name, attribute.name.c_str(), nameUnits * sizeof(char16_t));
    *nameCapacity = static_cast<std::uint16_t>(nameUnits);
    *type = attribute.type;
    if (attribute.text) {
        const char16_t zero = 0;
        std::memcpy(value, text.data(), text.size() * sizeof(char16_t));
        std::memcpy(value + text.size() * sizeof(char16_t), &zero, sizeof zero);
    } else {
        // Split by shifts, so the value is little-endian on any host and its buffer needs no
        // alignment.
        const std::uint8_t le[4] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                    static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        std::memcpy(value, le, sizeof le);
    }
    *valueCapacity = static_cast<std::uint16_t>(valueBytes);
    return wma::kOk;
}

}  // namespace wmareader

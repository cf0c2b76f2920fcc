/*
 * Copies what the reader knows about a file into the module's own records. WalkAttributes asks for
 * the attributes by index and gives each to Take, which sorts it by type and then by name into the
 * numbers, the flag or a text field; ReadFormat picks three values out of the binary format
 * record. Each reader call passes through Keep, so lastResult holds the latest result even when an
 * exception follows.
 */
#include "stream_attributes.h"

#include <string_view>

#include "module_error.h"
#include "text_fields.h"
#include "wide_text.h"

namespace asfdec {

namespace {

// The reader counts the name capacity in wide characters; values in bytes.
constexpr std::uint16_t kNameCapacity = 1024;
constexpr std::uint16_t kValueCapacity = 512;

using TextField = char (DmTextInfo::*)[DM_TEXT_FIELD_SIZE];

struct TextName {
    std::u16string_view name;
    TextField field;
};

constexpr TextName kTextNames[] = {
    {u"Title", &DmTextInfo::Title},           {u"Author", &DmTextInfo::Author},
    {u"WM/AlbumTitle", &DmTextInfo::Album},   {u"Copyright", &DmTextInfo::Copyright},
    {u"Description", &DmTextInfo::Description}, {u"WM/Genre", &DmTextInfo::Genre},
    {u"WM/Year", &DmTextInfo::Year},
};

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters: 44 AC
// 00 00 gives 44100.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A zero-terminated wide text within the value buffer, as UTF-8 in a field;
// an invalid text leaves the field as it is.
void PutText(char* field, const std::uint8_t* value, std::size_t capacity) {
    std::u16string wide;
    // The bound at + 1 leaves out an odd last byte: with 5 bytes, the units at 0 and 2 are read
    // and byte 4 is not.
    for (std::size_t at = 0; at + 1 < capacity; at += 2) {
        const auto unit = static_cast<char16_t>(Le16(value + at));
        if (unit == 0) break;
        wide += unit;
    }
    const auto text = platform::NarrowToUtf8(wide);
    if (!text) return;
    dmkit::CopyTextField(field, DM_TEXT_FIELD_SIZE, *text);
}

void Take(std::u16string_view name, std::int32_t type, const std::uint8_t* value, std::uint16_t valueBytes,
          StreamFacts& facts, DmTextInfo& text) {
    // The length test keeps Le32 within the bytes the reader reported; a shorter value is ignored
    // and the field stays as it was.
    if (type == wma::kTypeNumber && valueBytes >= 4) {
        if (name == u"Duration") facts.durationMs = Le32(value);
        if (name == u"Bitrate") facts.bitRate = Le32(value);
    } else if (type == wma::kTypeBoolean && valueBytes >= 4) {
        if (name == u"Seekable") facts.canSetPos = Le32(value) != 0;
    } else if (type == wma::kTypeText) {
        for (const TextName& t : kTextNames) {
            if (name == t.name) PutText(text.*t.field, value, valueBytes);
        }
    }
}

wma::HResult Keep(std::atomic<wma::HResult>& lastResult, wma::HResult result) {
    lastResult.store(result);
    return result;
}

}  // namespace

void WalkAttributes(wma::WmaReader& reader, StreamFacts& facts, DmTextInfo& text,
                    std::atomic<wma::HResult>& lastResult) {
    std::uint16_t count = 0;
    if (Keep(lastResult, reader.QueryAttributeCount(&count)) != wma::kOk)
        throw dmkit::ModuleError(errInput, "the reader cannot count the attributes");
    for (std::uint16_t index = 0; index < count; ++index) {
        wma::WideChar name[kNameCapacity] = {};
        std::uint8_t value[kValueCapacity] = {};
        // The reader overwrites both capacities: set them anew for every call.
        std::uint16_t nameCapacity = kNameCapacity;
        std::uint16_t valueCapacity = kValueCapacity;
        std::int32_t type = -1;
        const wma::HResult result =
            Keep(lastResult, reader.QueryAttribute(index, name, &nameCapacity, &type, value, &valueCapacity));
        // Tested before the sign, so that an attribute the reader does not support is passed over
        // instead of ending the walk.
        if (result == wma::kNotImplemented) continue;
        if (result < 0) throw dmkit::ModuleError(errInput, "the reader cannot give an attribute");
        // Take receives the name as a view that ends at the first zero, so the array needs one
        // even if the reader filled it completely.
        name[kNameCapacity - 1] = 0;
        // The reader may report more bytes than the buffer has; the smaller number keeps Take
        // inside value.
        Take(name, type, value, std::min(valueCapacity, kValueCapacity), facts, text);
    }
}

void ReadFormat(wma::WmaReader& reader, dmkit::StreamSettings& settings, std::atomic<wma::HResult>& lastResult) {
    std::uint8_t record[wma::kWaveFormatSize] = {};
    if (Keep(lastResult, reader.QueryFormat(record, wma::kWaveFormatSize)) != wma::kOk)
        throw dmkit::ModuleError(errInput, "the reader gives no format");
    settings.Channels = Le16(record + 2);
    settings.SampleRate = Le32(record + 4);
    settings.Bits = Le16(record + 14);
}

}  // namespace asfdec

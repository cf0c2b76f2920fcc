#include "text_info.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ffdec {

namespace {

using Field = char (DmTextInfo::*)[DM_TEXT_FIELD_SIZE];

struct FieldTags {
    Field field;
    std::initializer_list<const char*> tags;  // the first one present wins
};

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

void CopyTextField(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    std::size_t n = std::min(text.size(), size - 1);
    if (n < text.size()) {
        while (n > 0 && IsUtf8Continuation(text[n])) --n;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void FillTextInfo(DmTextInfo& info, const ffmedia::MediaDecoder& decoder) {
    static const FieldTags kFields[] = {
        {&DmTextInfo::Title, {"title"}},
        {&DmTextInfo::Author, {"artist", "album_artist", "author"}},
        {&DmTextInfo::Album, {"album"}},
        {&DmTextInfo::Copyright, {"copyright"}},
        {&DmTextInfo::Description, {"comment", "description"}},
        {&DmTextInfo::Genre, {"genre"}},
        {&DmTextInfo::Year, {"date", "year"}},
    };
    info = DmTextInfo{};
    for (const auto& f : kFields) {
        for (const char* tag : f.tags) {
            if (const auto value = decoder.Tag(tag)) {
                CopyTextField(info.*f.field, DM_TEXT_FIELD_SIZE, *value);
                break;
            }
        }
    }
}

}  // namespace ffdec

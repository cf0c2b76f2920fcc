#include "text_info.h"

#include "text_fields.h"

namespace vorbdec {

void FillTextInfo(DmTextInfo& info, vorbis_comment* comments) {
    static const dmkit::TextFieldTags kFields[] = {
        {&DmTextInfo::Title, {"TITLE"}},         {&DmTextInfo::Author, {"ARTIST"}},
        {&DmTextInfo::Album, {"ALBUM"}},         {&DmTextInfo::Copyright, {"COPYRIGHT"}},
        {&DmTextInfo::Description, {"DESCRIPTION", "COMMENT"}},
        {&DmTextInfo::Genre, {"GENRE"}},         {&DmTextInfo::Year, {"DATE"}},
    };
    dmkit::FillTextFields(info, kFields, [&](const char* tag) -> std::optional<std::string> {
        const char* value = comments != nullptr ? vorbis_comment_query(comments, tag, 0) : nullptr;
        if (value == nullptr) return std::nullopt;
        return value;
    });
}

}  // namespace vorbdec

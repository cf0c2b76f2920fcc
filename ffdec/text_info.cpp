/*
 * Fills the text fields from the decoder's tags, using a table of the tag names to try for each
 * field.
 */
#include "text_info.h"

#include "text_fields.h"

namespace ffdec {

void FillTextInfo(DmTextInfo& info, const ffmedia::MediaDecoder& decoder) {
    static const dmkit::TextFieldTags kFields[] = {
        {&DmTextInfo::Title, {"title"}},
        {&DmTextInfo::Author, {"artist", "album_artist", "author"}},
        {&DmTextInfo::Album, {"album"}},
        {&DmTextInfo::Copyright, {"copyright"}},
        {&DmTextInfo::Description, {"comment", "description"}},
        {&DmTextInfo::Genre, {"genre"}},
        {&DmTextInfo::Year, {"date", "year"}},
    };
    // Tag looks in the container's tags first, then in the audio stream's.
    dmkit::FillTextFields(info, kFields, [&](const char* tag) { return decoder.Tag(tag); });
}

}  // namespace ffdec

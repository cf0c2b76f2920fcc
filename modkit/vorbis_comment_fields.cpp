/*
 * Maps Vorbis comment names to the text fields through one fixed table and leaves the clearing,
 * the choice among several names and the copying to FillTextFields.
 */
#include "vorbis_comment_fields.h"

namespace dmkit {

void FillFromVorbisComments(DmTextInfo& info, const TagLookup& lookup) {
    static const TextFieldTags kFields[] = {
        {&DmTextInfo::Title, {"TITLE"}},         {&DmTextInfo::Author, {"ARTIST"}},
        {&DmTextInfo::Album, {"ALBUM"}},         {&DmTextInfo::Copyright, {"COPYRIGHT"}},
        {&DmTextInfo::Description, {"DESCRIPTION", "COMMENT"}},
        {&DmTextInfo::Genre, {"GENRE"}},         {&DmTextInfo::Year, {"DATE"}},
    };
    FillTextFields(info, kFields, lookup);
}

}  // namespace dmkit

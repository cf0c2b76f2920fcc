/*
 * A lookup callback turns each opus_tags_query result into an owned string, and a null table or
 * missing tag into nullopt.
 */
#include "text_info.h"

#include "vorbis_comment_fields.h"

namespace opusdec {

void FillTextInfo(DmTextInfo& info, const OpusTags* tags) {
    dmkit::FillFromVorbisComments(info, [&](const char* tag) -> std::optional<std::string> {
        const char* value = tags != nullptr ? opus_tags_query(tags, tag, 0) : nullptr;
        if (value == nullptr) return std::nullopt;
        return value;
    });
}

}  // namespace opusdec

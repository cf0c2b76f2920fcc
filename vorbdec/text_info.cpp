/*
 * Looks up each tag the shared filler asks for; a missing tag or null comments gives nullopt, not
 * an empty string.
 */
#include "text_info.h"

#include "vorbis_comment_fields.h"

namespace vorbdec {

void FillTextInfo(DmTextInfo& info, vorbis_comment* comments) {
    dmkit::FillFromVorbisComments(info, [&](const char* tag) -> std::optional<std::string> {
        const char* value = comments != nullptr ? vorbis_comment_query(comments, tag, 0) : nullptr;
        if (value == nullptr) return std::nullopt;
        return value;
    });
}

}  // namespace vorbdec

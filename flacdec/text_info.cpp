/*
 * Answers the shared tag filler's lookups from a FLAC comment block, cutting each value out of its
 * NAME=value entry.
 */
#include "text_info.h"

#include <FLAC/metadata.h>

#include <cstring>

#include "vorbis_comment_fields.h"

namespace flacdec {

void FillTextInfo(DmTextInfo& info, const FLAC__StreamMetadata* comments) {
    dmkit::FillFromVorbisComments(info, [&](const char* tag) -> std::optional<std::string> {
        if (comments == nullptr) return std::nullopt;
        // The library finds names in any case; it takes no const block but leaves it as it is.
        auto* block = const_cast<FLAC__StreamMetadata*>(comments);
        // The search starts at entry 0, so the first of several entries with one name is taken.
        const int at = FLAC__metadata_object_vorbiscomment_find_entry_from(block, 0, tag);
        if (at < 0) return std::nullopt;
        const FLAC__StreamMetadata_VorbisComment_Entry& entry =
            comments->data.vorbis_comment.comments[static_cast<unsigned>(at)];
        const auto* text = reinterpret_cast<const char*>(entry.entry);
        const auto* equals = static_cast<const char*>(std::memchr(text, '=', entry.length));
        if (equals == nullptr) return std::nullopt;
        // Counts the name and its equals sign: TITLE=Abc has length 9 and nameBytes 6, leaving 3
        // for the value. Further equals signs stay in the value.
        const std::size_t nameBytes = static_cast<std::size_t>(equals - text) + 1;
        return std::string(equals + 1, entry.length - nameBytes);
    });
}

}  // namespace flacdec

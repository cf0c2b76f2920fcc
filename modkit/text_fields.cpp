/*
 * Empties a text record, then copies into each listed field the first tag value found, cut to fit
 * and zero-terminated.
 */
#include "text_fields.h"

#include <cstring>

#include "wide_text.h"

namespace dmkit {

void FillTextFields(DmTextInfo& info, std::span<const TextFieldTags> fields, const TagLookup& lookup) {
    info = DmTextInfo{};
    for (const TextFieldTags& f : fields) {
        for (const char* tag : f.tags) {
            // A tag present with an empty value still wins, so later tags are not tried.
            if (const auto value = lookup(tag)) {
                CopyTextField(info.*f.field, DM_TEXT_FIELD_SIZE, *value);
                break;
            }
        }
    }
}

void CopyTextField(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    const std::string_view fits = platform::CutUtf8(text, size - 1);
    std::memcpy(field, fits.data(), fits.size());
    field[fits.size()] = '\0';
}

}  // namespace dmkit

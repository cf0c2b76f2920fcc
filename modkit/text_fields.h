// The seven text fields behind DmGetInfo2, filled from a format's tags.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dmod.h"

namespace dmkit {

using TextField = char (DmTextInfo::*)[DM_TEXT_FIELD_SIZE];

// A field and the tags that may fill it; the first one present wins.
struct TextFieldTags {
    TextField field;
    std::initializer_list<const char*> tags;
};

// A tag's value in UTF-8, or nothing when the input lacks it.
using TagLookup = std::function<std::optional<std::string>(const char* tag)>;

// Clears info, then fills each listed field from its first tag present.
void FillTextFields(DmTextInfo& info, std::span<const TextFieldTags> fields, const TagLookup& lookup);

// Copies text into a field of size bytes with its terminating zero; a text
// that does not fit is cut before the UTF-8 character that would not fit whole.
void CopyTextField(char* field, std::size_t size, std::string_view text);

}  // namespace dmkit

// The texts a module hands back, as the checker prints them: a module's bytes
// may be anything, and a report must stay one readable line.
#pragma once

#include <string>
#include <string_view>

namespace dmodcheck {

// Printable ASCII and valid UTF-8 as they are; control characters, DEL and
// bytes that are no part of valid UTF-8 as \xNN; a backslash doubled.
std::string Escaped(std::string_view text);

// Whether text is valid UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF) without control characters other than those in allowed.
bool IsUtf8Text(std::string_view text, std::string_view allowed = "");

}  // namespace dmodcheck

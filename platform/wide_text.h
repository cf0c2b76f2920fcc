// Text in the system's narrow code page (UTF-8 here) and in its wide
// characters (UTF-16): conversions, and cuts that never split a character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing when text is not valid UTF-8.
std::optional<std::u16string> WidenUtf8(std::string_view text);
// Nothing when text holds an unpaired surrogate.
std::optional<std::string> NarrowToUtf8(std::u16string_view text);

// A file name in wide characters and back. A name is any byte string here:
// its bytes that are not UTF-8 travel as the unpaired surrogates
// U+DC80-U+DCFF (byte b as U+DC00 + b), which no UTF-8 text yields, so
// that every name comes back as the same bytes.
std::u16string WidenFileName(std::string_view name);
// Nothing when name holds an unpaired surrogate that stands for no byte.
std::optional<std::string> NarrowFileName(std::u16string_view name);

// The longest start of text of at most maxBytes that ends on a whole UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
// The longest start of text of at most maxUnits that does not split a surrogate pair.
std::u16string_view CutUtf16(std::u16string_view text, std::size_t maxUnits);

}  // namespace platform

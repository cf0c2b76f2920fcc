// Text from a file (tags) or a module (its name) goes to the terminal: a
// control character in it could move the cursor, clear the screen or change
// the terminal's settings.
#pragma once

#include <string>

namespace dmplay {

// text with every control character (C0, DEL, and C1 as UTF-8 writes them)
// replaced by '?'; other UTF-8 stays as it is.
std::string PrintableText(const std::string& text);

}  // namespace dmplay

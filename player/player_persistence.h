// The player's persisted properties as text, one "name=value" line each, so
// that an application can keep a configured player. Events are not part of
// it: they are code, assigned by the application.
#pragma once

#include <string>
#include <string_view>

#include "vx_player.h"

namespace player {

// Every persisted property, in declared order. Modes are written by name
// (imFile, omCallback), Booleans as True/False; a backslash, line feed or
// carriage return inside a text is written as \\, \n or \r.
std::string SavePlayerProperties(const TVxPlayer& player);

// Reads the lines and then writes the properties they name, in their order,
// through the player's own setters (so a loaded module receives forwarded
// values and may refuse them with a TVxaException). Properties the text does
// not name keep their values. Malformed text (unknown name, bad value, line
// without "=") throws std::invalid_argument naming the line, and then no
// property is written.
void RestorePlayerProperties(TVxPlayer& player, std::string_view text);

}  // namespace player

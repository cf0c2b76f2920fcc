// Rules for the archive entry names the caller asks for. Names use "\" or "/"
// between folders ("thief1\convict.osm"); the file is written under its base
// name directly into the extract directory.
#pragma once

#include <string_view>

namespace unzdll {

inline bool IsEntrySeparator(char c) { return c == '\\' || c == '/'; }

// False for a name that could reach outside the extract directory or names no
// file: empty, absolute ("/x", "\x", "C:x"), with a ".." component, or ending
// in a separator, "." or "..".
bool IsSafeEntryName(std::string_view name);

// The part after the last separator.
std::string_view EntryBaseName(std::string_view name);

// True when the names are equal, taking "\" and "/" as the same separator.
bool SameEntryName(std::string_view a, std::string_view b);

}  // namespace unzdll

/*
 * Judges and compares entry names by their text alone, without touching the file system. A name is
 * split wherever IsEntrySeparator says, so "\" and "/" may be mixed.
 */
#include "entry_name.h"

#include <algorithm>
#include <cctype>

namespace unzdll {

namespace {

// name must not be empty, as front() needs a character; IsSafeEntryName tests that first.
bool IsAbsolute(std::string_view name) {
    const bool driveLetter = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return IsEntrySeparator(name.front()) || driveLetter;
}

bool HasParentComponent(std::string_view name) {
    while (!name.empty()) {
        const auto end = std::find_if(name.begin(), name.end(), IsEntrySeparator);
        const auto length = static_cast<std::string_view::size_type>(end - name.begin());
        // Whole components only: "a\..\b" is caught, "a\..b" is not.
        if (name.substr(0, length) == "..") return true;
        // The last component has no separator after it, so length + 1 would run past the end.
        name.remove_prefix(std::min(length + 1, name.size()));
    }
    return false;
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || IsAbsolute(name) || HasParentComponent(name)) return false;
    const std::string_view base = EntryBaseName(name);
    return !base.empty() && base != "." && base != "..";
}

std::string_view EntryBaseName(std::string_view name) {
    const auto last = std::find_if(name.rbegin(), name.rend(), IsEntrySeparator);
    // The distance counts the characters through the last separator: 2 for "a\b.osm", leaving
    // "b.osm"; 0 without a separator, leaving the whole name.
    return name.substr(static_cast<std::string_view::size_type>(name.rend() - last));
}

bool SameEntryName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return x == y || (IsEntrySeparator(x) && IsEntrySeparator(y)); });
}

}  // namespace unzdll

// The script modules each game gets, as the archive names them.
#pragma once

#include <array>
#include <cstdint>

namespace osmsetup {

struct GameScripts {
    const char* game;
    std::array<const char*, 2> entries;  // the first count are used
    uint32_t count;
};

inline constexpr GameScripts kFirstGameScripts {"first game", {"thief1\\convict.osm", nullptr}, 1};
inline constexpr GameScripts kSecondGameScripts {"second game", {"thief2\\convict.osm", "thief2\\gen.osm"}, 2};

}  // namespace osmsetup

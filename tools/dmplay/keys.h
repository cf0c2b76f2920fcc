// What the player's keys ask for, decoded from the bytes a terminal sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dmplay {

enum class KeyCommand {
    PauseResume,
    SeekBack,         // left: 5 s
    SeekAhead,        // right: 5 s
    SeekFarBack,      // down: 60 s
    SeekFarAhead,     // up: 60 s
    VolumeUp,
    VolumeDown,
    NextFile,
    Quit,
};

// Terminals send an arrow as an escape sequence ("\033[C", or "\033OC" in
// application mode) that a read may split; the decoder keeps the part it has
// until the rest arrives. Bytes that mean nothing are dropped.
class KeyDecoder {
public:
    std::vector<KeyCommand> Feed(std::string_view bytes);

private:
    std::string pending_;
};

}  // namespace dmplay

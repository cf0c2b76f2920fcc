// The module exports a player needs beyond what TVxPlayer calls: pause,
// resume, reposition, volume, the format record and the text fields. They
// are bound from the library the player has loaded (a second reference to
// the same library) and called with the player's module handle, so a
// ModuleControls must not outlive the player's module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dynlib.h"
#include "entry_points.h"
#include "vx_player.h"

namespace dmplay {

struct StreamFormat {
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t bitRate = 0;  // 0: the module does not tell
};

// A tag's label and its text, e.g. {"Title", "Song"}.
using Tag = std::pair<std::string, std::string>;

class ModuleControls {
public:
    // The player has loaded its module.
    explicit ModuleControls(player::TVxPlayer& player);

    // Each asks the playing module; a refusal answers false and leaves no
    // error behind for the end-of-playback check unless it is a real one.
    bool Pause();
    bool Resume();
    bool SetPosition(std::int32_t ms);
    bool CanSetPosition();

    // 0-100 of the device's left level; nothing when the output has no volume.
    std::optional<int> VolumePercent();
    // Both halves to the same level.
    bool SetVolumePercent(int percent);

    // From a ready stream.
    std::optional<StreamFormat> Format();
    // The non-empty fields among title, author, album and year (and the
    // others the module fills), made safe to print.
    std::vector<Tag> Tags();

    // A failure the module reported while it played, held back from a
    // refused control call; 0 when none.
    std::int32_t heldError() const { return heldError_; }

private:
    bool Refused();

    player::TVxPlayer& player_;
    DmHandle handle_;
    platform::DynamicLibrary library_;
    player::ModuleEntryPoints exports_;
    std::int32_t heldError_ = 0;
};

}  // namespace dmplay

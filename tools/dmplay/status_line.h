// The one line dmplay redraws in place while a file plays.
#pragma once

#include <cstdint>
#include <string>

namespace dmplay {

struct PlaybackStatus {
    std::string module;
    std::int32_t positionMs = 0;
    std::int32_t durationMs = -1;  // -1: unknown
    int volumePercent = -1;        // -1: the output has no volume
    bool paused = false;
};

// "1:05.3", "1:02:07.0"; "--:--" for a negative (unknown) time.
std::string FormatTime(std::int32_t ms);

// The status line, at most columns - 1 characters so that the terminal never
// wraps it: module, position / duration, progress bar, volume, pause marker.
// In a narrow terminal the bar shrinks first, then goes, then the module
// name, and then the line is cut.
std::string StatusLine(const PlaybackStatus& status, int columns);

}  // namespace dmplay

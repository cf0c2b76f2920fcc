#include "status_line.h"

#include <algorithm>
#include <cstdio>

namespace dmplay {

namespace {

constexpr std::size_t kLongestModuleName = 16;
constexpr int kWidestBar = 40;
constexpr int kNarrowestBar = 10;

std::string Bar(std::int32_t positionMs, std::int32_t durationMs, int width) {
    const int inside = width - 2;
    const double part = std::clamp(static_cast<double>(positionMs) / durationMs, 0.0, 1.0);
    const int filled = static_cast<int>(part * inside + 0.5);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(inside - filled), '-') + "]";
}

}  // namespace

std::string FormatTime(std::int32_t ms) {
    if (ms < 0) return "--:--";
    const std::int32_t tenths = ms / 100;
    const std::int32_t seconds = tenths / 10;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d.%d", seconds / 3600, seconds / 60 % 60, seconds % 60,
                      tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d.%d", seconds / 60, seconds % 60, tenths % 10);
    }
    return text;
}

std::string StatusLine(const PlaybackStatus& status, int columns) {
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 0));
    const std::string times = FormatTime(status.positionMs) + " / " + FormatTime(status.durationMs);
    std::string tail;
    if (status.volumePercent >= 0) tail += "  vol " + std::to_string(status.volumePercent) + "%";
    if (status.paused) tail += "  PAUSED";
    std::string module = status.module.substr(0, kLongestModuleName);
    module.erase(module.find_last_not_of(' ') + 1);
    const bool moduleFits = module.size() + 2 + times.size() + tail.size() <= room;
    const std::string head = moduleFits ? module + "  " + times : times;

    std::string line = head;
    const int barRoom = static_cast<int>(room) - static_cast<int>(head.size() + tail.size()) - 1;
    if (status.durationMs > 0 && barRoom >= kNarrowestBar) {
        line += " " + Bar(status.positionMs, status.durationMs, std::min(barRoom, kWidestBar));
    }
    line += tail;
    if (line.size() > room) line.resize(room);
    return line;
}

}  // namespace dmplay

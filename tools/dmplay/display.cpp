#include "display.h"

#include <cstdio>

#include "terminal.h"

namespace dmplay {

namespace {

constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

void Display::EraseStatus() {
    if (shownStatus_.empty()) return;
    std::fputs(kEraseLine, stdout);
    std::fflush(stdout);
    shownStatus_.clear();
}

void Display::FileStarted(const std::string& file, const std::string& module, const std::vector<Tag>& tags) {
    if (quiet_ || !terminal_) return;
    EraseStatus();
    std::printf("%s (%s)\n", file.c_str(), module.c_str());
    for (const auto& [label, text] : tags) std::printf("  %-9s %s\n", (label + ":").c_str(), text.c_str());
    std::fflush(stdout);
}

void Display::Status(const PlaybackStatus& status, bool redraw) {
    if (quiet_ || !terminal_) return;
    std::string line = StatusLine(status, TerminalColumns());
    if (line.empty()) line = " ";  // an empty text would mean "no status line"
    if (line == shownStatus_ && !redraw) return;
    std::printf("%s%s", kEraseLine, line.c_str());
    std::fflush(stdout);
    shownStatus_ = std::move(line);
}

void Display::FileEnded(const std::string& file, const std::string& module, std::int32_t playedMs,
                        const std::string& wroteTo) {
    EraseStatus();
    if (quiet_) return;
    if (!wroteTo.empty()) {
        std::printf("Wrote %s from %s (%s, %s)\n", wroteTo.c_str(), file.c_str(), module.c_str(),
                    FormatTime(playedMs).c_str());
    } else if (!terminal_) {
        std::printf("Played %s (%s, %s)\n", file.c_str(), module.c_str(), FormatTime(playedMs).c_str());
    }
    std::fflush(stdout);
}

void Display::FileFailed(const std::string& file, const std::string& message) { Error(file + ": " + message); }

void Display::Error(const std::string& message) {
    EraseStatus();
    std::fprintf(stderr, "dmplay: %s\n", message.c_str());
    std::fflush(stderr);
}

void Display::Print(const std::string& text) {
    EraseStatus();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace dmplay

/*
 * Writes messages around one status line that is redrawn in place. Status alone sets statusShown_,
 * and the methods that print something else call ClearStatus first, so their text never lands
 * behind a half-finished line. Output is flushed each time because the status line has no newline
 * to push it out.
 */
#include "display.h"

#include <cstdio>

#include "terminal.h"

namespace dmplay {

namespace {

// Back to the first column, then erase to the line's end, so a shorter line leaves nothing of a
// longer one.
constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

void Display::ClearStatus() {
    // Status draws only on a terminal and when not quiet, so no escape code gets into a pipe from
    // here.
    if (!statusShown_) return;
    std::fputs(kEraseLine, stdout);
    std::fflush(stdout);
    statusShown_ = false;
}

void Display::FileStarted(const std::string& file, const std::string& module, const std::vector<Tag>& tags) {
    if (quiet_ || !terminal_) return;
    ClearStatus();
    std::printf("%s (%s)\n", file.c_str(), module.c_str());
    for (const auto& [label, text] : tags) std::printf("  %-9s %s\n", (label + ":").c_str(), text.c_str());
    std::fflush(stdout);
}

void Display::Status(const PlaybackStatus& status, bool redraw) {
    if (quiet_ || !terminal_) return;
    std::string line = StatusLine(status, TerminalColumns());
    if (statusShown_ && line == shownStatus_ && !redraw) return;
    std::printf("%s%s", kEraseLine, line.c_str());
    std::fflush(stdout);
    shownStatus_ = std::move(line);
    statusShown_ = true;
}

void Display::FileEnded(const std::string& file, const std::string& module, std::int32_t playedMs,
                        const std::string& wroteTo) {
    ClearStatus();
    if (quiet_) return;
    if (!wroteTo.empty()) {
        std::printf("Wrote %s from %s (%s, %s)\n", wroteTo.c_str(), file.c_str(), module.c_str(),
                    FormatTime(playedMs).c_str());
    } else if (!terminal_) {
        // On a terminal FileStarted has already named the file.
        std::printf("Played %s (%s, %s)\n", file.c_str(), module.c_str(), FormatTime(playedMs).c_str());
    }
    std::fflush(stdout);
}

void Display::FileFailed(const std::string& file, const std::string& message) { Error(file + ": " + message); }

void Display::Error(const std::string& message) {
    // This also flushes standard output, so the erase is sent before the message goes out on the
    // other stream.
    ClearStatus();
    std::fprintf(stderr, "dmplay: %s\n", message.c_str());
    std::fflush(stderr);
}

void Display::Print(const std::string& text) {
    ClearStatus();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace dmplay

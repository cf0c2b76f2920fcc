// What dmplay tells its user. On a terminal: the file and its tags once,
// then a status line redrawn in place and erased at the end. Through a pipe:
// one line per file and no escape codes. Quiet: nothing but errors. Errors go
// to standard error, one line each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_controls.h"
#include "status_line.h"

namespace dmplay {

class Display {
public:
    Display(bool terminal, bool quiet) : terminal_(terminal), quiet_(quiet) {}
    ~Display() { ClearStatus(); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool terminal() const { return terminal_; }

    void FileStarted(const std::string& file, const std::string& module, const std::vector<Tag>& tags);
    // Draws the line when it changed (or when redraw is asked for).
    void Status(const PlaybackStatus& status, bool redraw = false);
    // played: the time played; wroteTo: the WAV file written, or empty.
    void FileEnded(const std::string& file, const std::string& module, std::int32_t playedMs,
                   const std::string& wroteTo);
    void FileFailed(const std::string& file, const std::string& message);
    // Takes the status line off the screen (a file stopped by a key).
    void ClearStatus();
    // A message about the run itself rather than one file.
    void Error(const std::string& message);
    // Plain lines on standard output (--info), never suppressed.
    void Print(const std::string& text);

private:
    bool terminal_;
    bool quiet_;
    bool statusShown_ = false;
    std::string shownStatus_;
};

}  // namespace dmplay

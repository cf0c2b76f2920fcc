// dmplay run as a user runs it: through pipes (output read when it ends), or
// on a pseudo-terminal that the test types into and reads from while it runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dmplay_testing {

// Environment changes for a child: "NAME=value" replaces or adds NAME.
using EnvChanges = std::vector<std::string>;

struct PipedRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs program with args; standard input is empty.
PipedRun RunPiped(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env = {});

// A program on the slave side of a pseudo-terminal of 80 x 24, as its
// controlling terminal (so Ctrl-C typed into it interrupts the program).
class PtyChild {
public:
    PtyChild(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env = {},
             unsigned short columns = 80);
    // Kills the program when it still runs.
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    void Type(const std::string& keys);
    // Reads the terminal until done(output so far) holds; false after limit.
    bool ReadUntil(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads for a while, whatever comes.
    void ReadFor(std::chrono::milliseconds span);
    // Waits for the program's end and reads what it wrote; its wait status,
    // or nothing after limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));

    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }
    // The terminal's current settings, as the program left them.
    termios Mode() const;

private:
    bool ReadSome(std::chrono::milliseconds wait);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string output_;
};

}  // namespace dmplay_testing

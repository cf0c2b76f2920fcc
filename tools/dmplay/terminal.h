// The terminal dmplay runs in: whether there is one, its width, and its
// keyboard read a key at a time.
#pragma once

#include <chrono>
#include <string>

namespace dmplay {

// Standard output is a terminal: draw a status line.
bool OutputIsTerminal();
// Standard input is a terminal: read keys.
bool InputIsTerminal();
// Columns of the terminal on standard output; 80 when it does not say.
int TerminalColumns();

// While it lives, the terminal on standard input delivers each key at once
// and without echo, and the cursor is hidden. Every way out puts the
// terminal back as it was: the destructor, and each signal that ends or
// stops the program (Ctrl-C, kill, hang-up, a crash): the handler restores
// the terminal, then the signal takes its usual course. A stopped program
// (Ctrl-Z) gets the key mode again when it continues.
class RawKeyboard {
public:
    RawKeyboard();
    ~RawKeyboard();
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

    // False when the terminal refused the key mode (then keys are not read).
    bool active() const { return active_; }

    // Waits up to wait for keys and returns the bytes that arrived.
    std::string Read(std::chrono::milliseconds wait);

    // True once after the program continued from a stop: the screen may
    // have changed meanwhile.
    static bool TakeContinued();

private:
    bool active_ = false;
};

}  // namespace dmplay

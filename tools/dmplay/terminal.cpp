#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>

namespace dmplay {

namespace {

// Shared with the signal handlers, which may use nothing but these values
// and async-signal-safe calls.
struct termios savedMode;
struct termios keyMode;
volatile sig_atomic_t keyModeOn = 0;
std::atomic<bool> continued{false};

constexpr char kLeaveScreen[] = "\r\033[K\033[?25h";  // erase the status line, show the cursor
constexpr char kHideCursor[] = "\033[?25l";

void WriteOut(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

void LeaveKeyMode() {
    if (keyModeOn == 0) return;
    keyModeOn = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    WriteOut(kLeaveScreen, sizeof kLeaveScreen - 1);
}

void EnterKeyMode() {
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) != 0) return;
    keyModeOn = 1;
    WriteOut(kHideCursor, sizeof kHideCursor - 1);
}

// Signals that end the program; the last five are crashes.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    LeaveKeyMode();
    // The handler was reset to the default on entry; the signal, blocked
    // while this handler runs, ends the program as soon as it returns.
    ::raise(signal);
    errno = savedErrno;
}

void OnStopSignal(int) {
    const int savedErrno = errno;
    const bool wasOn = keyModeOn != 0;
    LeaveKeyMode();
    // Stop as the default action would, then take the key mode back.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    struct sigaction mine {};
    ::sigaction(SIGTSTP, &stop, &mine);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(SIGTSTP);
    // Continued.
    ::sigaction(SIGTSTP, &mine, nullptr);
    if (wasOn) EnterKeyMode();
    continued.store(true);
    errno = savedErrno;
}

std::array<struct sigaction, kEndingSignals.size()> previousEnding;
struct sigaction previousStop;

void InstallHandlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        ::sigaction(kEndingSignals[i], &action, &previousEnding[i]);
    }
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, &previousStop);
}

void RemoveHandlers() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        ::sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
    }
    ::sigaction(SIGTSTP, &previousStop, nullptr);
}

}  // namespace

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool InputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

int TerminalColumns() {
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

RawKeyboard::RawKeyboard() {
    if (::tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    keyMode = savedMode;
    // Keys one at a time without echo; Ctrl-C and Ctrl-Z keep their
    // signals, and output keeps its line handling.
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 0;
    keyMode.c_cc[VTIME] = 0;
    InstallHandlers();
    EnterKeyMode();
    active_ = keyModeOn != 0;
    if (!active_) RemoveHandlers();
}

RawKeyboard::~RawKeyboard() {
    if (!active_) return;
    LeaveKeyMode();
    RemoveHandlers();
}

std::string RawKeyboard::Read(std::chrono::milliseconds wait) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(wait.count())) <= 0) return {};
    char bytes[64];
    const ssize_t n = (input.revents & POLLIN) != 0 ? ::read(STDIN_FILENO, bytes, sizeof bytes) : 0;
    if (n <= 0) {
        // A terminal that hung up answers at once for ever: keep the pace.
        std::this_thread::sleep_for(wait);
        return {};
    }
    return std::string(bytes, static_cast<std::size_t>(n));
}

bool RawKeyboard::TakeContinued() { return continued.exchange(false); }

}  // namespace dmplay

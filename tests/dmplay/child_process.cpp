/*
 * Starts a program with a changed environment and collects what it writes, either through two
 * pipes until both end or on a pseudo-terminal while it runs. Both ways build the exec arguments
 * before fork and read through the same poll-then-read helper. On the terminal, each read appends
 * to one growing output string, which the waiting methods examine from its start. The process is
 * waited for once: WaitForExit records that it has done so, and the destructor kills and waits
 * only when it has not.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace dmplay_testing {

namespace {

// argv and envp for exec, prepared before fork: the child may only call
// async-signal-safe functions.
class ExecArguments {
public:
    // Fills strings_ completely before a pointer into it is taken. Adding a string later could
    // move the others and leave argv_ and envp_ pointing at freed memory.
    ExecArguments(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env) {
        strings_.push_back(program);
        strings_.insert(strings_.end(), args.begin(), args.end());
        // Marks where arguments end and environment begins in strings_. A program with two
        // arguments gives 3, so entries 0 to 2 go to argv_ and the rest to envp_.
        argc_ = strings_.size();
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            // Only the part before '=' is compared, so an inherited entry is dropped whatever its
            // value. Without this the child would receive the name twice.
            for (const auto& change : env) replaced = replaced || change.substr(0, change.find('=')) == name;
            if (!replaced) strings_.push_back(entry);
        }
        strings_.insert(strings_.end(), env.begin(), env.end());
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            (i < argc_ ? argv_ : envp_).push_back(strings_[i].data());
        }
        // execve finds the end of both arrays by their null pointer.
        argv_.push_back(nullptr);
        envp_.push_back(nullptr);
    }
    char* const* argv() { return argv_.data(); }
    char* const* envp() { return envp_.data(); }

private:
    std::vector<std::string> strings_;
    std::size_t argc_ = 0;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Reads what is there within wait; false at the end of the stream.
bool ReadAvailable(int fd, std::string& into, std::chrono::milliseconds wait) {
    pollfd input{fd, POLLIN, 0};
    const int ready = ::poll(&input, 1, static_cast<int>(wait.count()));
    // A timeout or an interrupted poll counts as "still open", so the caller simply tries again.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    std::array<char, 4096> block{};
    // One read of at most 4096 bytes; callers loop for more. After a hang-up poll returns at once,
    // and it is this read that tells remaining data from the end.
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) return false;  // a pty master reads EIO once the slave side is gone
    into.append(block.data(), static_cast<std::size_t>(got));
    return true;
}

int WaitStatus(pid_t pid) {
    int status = 0;
    // A signal that arrives in the test process interrupts waitpid, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

// Reads both streams to their end before it waits for the process. In the opposite order a program
// that fills a pipe would block in its write and never exit.
PipedRun RunPiped(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env) {
    ExecArguments exec(program, args, env);
    int out[2];
    int err[2];
    // Close-on-exec closes these descriptors in the new program, while the copies dup2 makes on 1
    // and 2 do not inherit the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Reading /dev/null gives the end of input at once. If exec fails, the child leaves with
        // 127 through _exit, which does not flush stdio buffers copied from the test process.
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve(exec.argv()[0], exec.argv(), exec.envp());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its own write ends by now. While it held them, the pipes could not
    // reach their end and the loop below would not finish.
    PipedRun run;
    bool outOpen = true;
    bool errOpen = true;
    // The streams take turns, 10 ms each at most, so output on one cannot fill its pipe while the
    // other is silent.
    while (outOpen || errOpen) {
        if (outOpen) outOpen = ReadAvailable(out[0], run.out, std::chrono::milliseconds(10));
        if (errOpen) errOpen = ReadAvailable(err[0], run.err, std::chrono::milliseconds(10));
    }
    ::close(out[0]);
    ::close(err[0]);
    const int status = WaitStatus(pid);
    // A program ended by a signal keeps the exit code -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

PtyChild::PtyChild(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env,
                   unsigned short columns) {
    ExecArguments exec(program, args, env);
    // The size is given when the terminal is created, so the program finds the right width from
    // its first query.
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // setsid comes first because only a session leader without a controlling terminal can take one
    // with TIOCSCTTY.
    if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::dup2(slave_, STDIN_FILENO);
        ::dup2(slave_, STDOUT_FILENO);
        ::dup2(slave_, STDERR_FILENO);
        // If the slave descriptor is itself 0, 1 or 2, closing it would take away a standard
        // stream.
        if (slave_ > STDERR_FILENO) ::close(slave_);
        ::execve(exec.argv()[0], exec.argv(), exec.envp());
        ::_exit(127);
    }
    // The test keeps its own slave descriptor to read the terminal's mode
    // after the program ended.
}

PtyChild::~PtyChild() {
    // Once waited for, the number may belong to another process, so it must not be signalled
    // again. Waiting after SIGKILL leaves no zombie.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        WaitStatus(pid_);
    }
    ::close(master_);
    ::close(slave_);
}

void PtyChild::Type(const std::string& keys) {
    // Bytes written to the master arrive as keyboard input. A partial write counts as a failure,
    // since the program would see only some of the keys.
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("typing into the terminal failed");
    }
}

// As this object keeps the slave side open, a program that has ended shows up here as silence, not
// as the end of the stream. WaitForExit therefore asks waitpid.
bool PtyChild::ReadSome(std::chrono::milliseconds wait) { return ReadAvailable(master_, output_, wait); }

bool PtyChild::ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before reading and on all output since the start, so text that came
    // earlier can satisfy it at once.
    while (!done(output_)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!ReadSome(std::chrono::milliseconds(20))) return done(output_);
    }
    return true;
}

void PtyChild::ReadFor(std::chrono::milliseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
        // A failed read returns immediately; the sleep keeps the loop from spinning until the time
        // is up.
        if (!ReadSome(std::chrono::milliseconds(10))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> PtyChild::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Reading goes on while waiting, or a program blocked on a full terminal buffer could not
        // reach its exit.
        ReadSome(std::chrono::milliseconds(10));
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            // What it wrote last may still be on its way.
            for (std::size_t before = SIZE_MAX; before != output_.size();) {
                // Repeats until a 20 ms read adds nothing. Starting from SIZE_MAX guarantees the
                // first pass.
                before = output_.size();
                ReadSome(std::chrono::milliseconds(20));
            }
            // This is the raw wait status, to be taken apart with WIFEXITED, WIFSIGNALED and the
            // like.
            return status;
        }
        // After a timeout reaped_ is still false, so the destructor ends the program.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    }
}

termios PtyChild::Mode() const {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return mode;
}

}  // namespace dmplay_testing

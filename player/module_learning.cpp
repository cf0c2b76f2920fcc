/*
 * Loads a module in a forked child, asks for its texts there and brings the answer back through a
 * pipe. LearnModule forks; the child runs AskModule and writes one tagged, NUL-separated string,
 * while the parent collects it in ReadAnswer against a deadline, reaps the child and decodes the
 * string with TakeAnswer. AskModule and TakeAnswer must agree on the order and number of fields.
 * Crashes, timeouts and refusals all end as a failure text in the returned entry.
 */
#include "module_learning.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "dmod.h"
#include "crash_signals.h"
#include "dynlib.h"
#include "module_catalog.h"

namespace player {

namespace {

constexpr int kDefaultTimeLimitMs = 10'000;
// The child's answer: 'M' then name, version, extensions, about text and
// whether it probes content ("1" or "0"), or
// 'F' then the failure, each ended by a NUL (no module text holds one).
constexpr char kLearned = 'M';
constexpr char kFailed = 'F';

// One text of the size-query protocol; false when the module refuses it.
bool QueryText(DmTextFn query, std::string& text) {
    uint32_t size = 0;
    // The first call passes no buffer and asks for the length alone. For a length of 6 the second
    // call gets 7 bytes, leaving room for a terminator.
    query(nullptr, &size);
    // A module answering an absurd length is refused rather than trusted.
    if (size >= (1u << 20)) return false;
    std::string buffer(size + 1, '\0');
    uint32_t capacity = size + 1;
    if (!query(buffer.data(), &capacity)) return false;
    buffer.resize(std::min(capacity, size));
    // Going through c_str() cuts the text at its first NUL, so it cannot upset the NUL-separated
    // answer.
    text = buffer.c_str();
    return true;
}

// Runs in the child: the answer to send back.
std::string AskModule(const std::string& path) {
    platform::DynamicLibrary library;
    if (!library.Load(path)) return std::string(1, kFailed) + library.error() + '\0';
    auto name = reinterpret_cast<DmTextFn>(library.Symbol("DmGetName"));
    auto exts = reinterpret_cast<DmTextFn>(library.Symbol("DmGetExts"));
    auto about = reinterpret_cast<DmTextFn>(library.Symbol("DmGetAbout"));
    auto version = reinterpret_cast<DmVersionFn>(library.Symbol("DmGetVersion"));
    std::string nameText, pattern, aboutText;
    // Name and extensions are required, since a module cannot be chosen without them; the about
    // text and version may be missing and then stay empty and 0.
    if (name == nullptr || exts == nullptr || !QueryText(name, nameText) || !QueryText(exts, pattern)) {
        return std::string(1, kFailed) + "not a decoder module" + '\0';
    }
    if (about != nullptr) QueryText(about, aboutText);
    std::string extensions;
    for (const auto& extension : ParseExtensions(pattern)) extensions += (extensions.empty() ? "" : ";") + extension;
    const int versionNumber = version != nullptr ? version() : 0;
    // The '\0' is appended as a char; the string literal "\0" would add nothing. A module might
    // yield 'M', then "Ogg", "3", "ogg;oga", "" and "0", each with its NUL.
    return std::string(1, kLearned) + nameText + '\0' + std::to_string(versionNumber) + '\0' + extensions + '\0' +
           aboutText + '\0' + (ProbesContent(pattern) ? "1" : "0") + '\0';
}

[[noreturn]] void RunChild(const std::string& path, int answerFd) {
    // A crash has to end the child by its signal, because EndText takes the cause from the wait
    // status.
    platform::RestoreDefaultCrashHandling();
    // Whatever the module prints at load time must not reach the host's
    // standard output (a WAV file may be written there).
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    const std::string answer = AskModule(path);
    // A pipe may accept part of the data, so writing resumes at done. If it fails, the parent gets
    // too few fields and rejects the answer. Leaving by _exit afterwards keeps the host's exit
    // handlers and copied stdio buffers from running or being flushed a second time.
    for (std::size_t done = 0; done < answer.size();) {
        const ssize_t n = ::write(answerFd, answer.data() + done, answer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

// Reads the child's answer until it closes the pipe or the time is up.
bool ReadAnswer(int fd, int timeLimitMs, std::string& answer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    char buffer[4096];
    for (;;) {
        // The remaining time is worked out anew on each round, so neither signals nor a slow
        // trickle of data extend the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file, or a read error, ends the collecting; whether the answer is whole is judged
        // later by TakeAnswer.
        if (n <= 0) return true;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> NulFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Text after the last NUL is dropped, so an answer cut off in the middle shows up as a missing
    // field. Empty fields between two NULs are kept.
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

// Fills module from a whole answer; false when the answer is not one.
bool TakeAnswer(const std::string& answer, LearnedModule& module) {
    if (answer.empty()) return false;
    const std::vector<std::string> fields = NulFields(answer.substr(1));
    if (answer[0] == kFailed && fields.size() == 1) {
        module.failure = fields[0];
        return true;
    }
    if (answer[0] != kLearned || fields.size() != 5) return false;
    module.learned = true;
    module.name = fields[0];
    module.version = std::atoi(fields[1].c_str());
    module.extensions = ParseExtensions(fields[2]);
    module.about = fields[3];
    module.probesContent = fields[4] == "1";
    return true;
}

std::string EndText(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "crashed while being loaded (signal " + std::to_string(signal) + ", " + ::strsignal(signal) + ")";
    }
    // Also used when the child exits with 0 but its answer does not decode; a module calling
    // exit(0) while loading reads as exit status 0.
    return "ended while being loaded (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

int ModuleLearningTimeLimitMs() {
    if (const char* text = std::getenv("DMOD_LEARN_TIMEOUT_MS")) {
        const int value = std::atoi(text);
        if (value > 0) return value;
    }
    return kDefaultTimeLimitMs;
}

LearnedModule LearnModule(const std::string& path, const ModuleFileStamp& stamp) {
    LearnedModule module;
    // Path and stamp are set before anything can fail, so a failure can be stored for this very
    // file as well.
    module.path = path;
    module.stamp = stamp;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        module.failure = std::string("could not start a process to load it: ") + std::strerror(errno);
        return module;
    }
    // Both processes now hold both pipe ends. The parent has to close its write end, or reading
    // would not meet end of file when the child is done.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        RunChild(path, fds[1]);
    }
    ::close(fds[1]);
    if (child < 0) {
        module.failure = std::string("could not start a process to load it: ") + std::strerror(errno);
        ::close(fds[0]);
        return module;
    }
    const int timeLimitMs = ModuleLearningTimeLimitMs();
    std::string answer;
    const bool ended = ReadAnswer(fds[0], timeLimitMs, answer);
    ::close(fds[0]);
    // The kill must come before waitpid, which would otherwise block on a hanging child. The child
    // is reaped in either case and leaves no zombie.
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The timeout is tested first, because the status of a killed child would otherwise read as a
    // crash by signal 9.
    if (!ended) {
        module.failure = "did not answer within " + std::to_string(timeLimitMs) + " ms while being loaded";
    } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && TakeAnswer(answer, module))) {
        module.failure = EndText(status);
    }
    return module;
}

}  // namespace player

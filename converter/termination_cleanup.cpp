#include "termination_cleanup.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "temporary_output.h"

namespace converter {

namespace {

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

struct TerminationNote {
    std::mutex lock;
    std::function<void()> note;
};

TerminationNote& Note() {
    static TerminationNote note;
    return note;
}

[[noreturn]] void WaitAndCleanUp(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    RemoveAllTemporaryOutputs();
    {
        auto& note = Note();
        std::lock_guard guard(note.lock);
        if (note.note) note.note();
    }
    // End the way the signal would have ended the program, so that a shell
    // sees it; the other threads still have it blocked. A handler of the
    // program's runs first and ends with the default action itself.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A handler that returned without ending the program.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace

void RemoveTemporaryOutputsOnTermination() {
    ::signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(WaitAndCleanUp, set).detach();
}

void SetTerminationNote(std::function<void()> note) {
    auto& held = Note();
    std::lock_guard guard(held.lock);
    held.note = std::move(note);
}

}  // namespace converter

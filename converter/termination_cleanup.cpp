#include "termination_cleanup.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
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

[[noreturn]] void WaitAndCleanUp(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    RemoveAllTemporaryOutputs();
    // End the way the signal would have ended the program, so that a shell
    // sees it; the other threads still have it blocked.
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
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

}  // namespace converter

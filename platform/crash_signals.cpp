/*
 * Resets crash signals for the whole process, one sigaction call each.
 */
#include "crash_signals.h"

#include <signal.h>

#include <initializer_list>

namespace platform {

void RestoreDefaultCrashHandling() {
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        // Zeroed, so no flags are set.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace platform

// A child process that runs a module's code on the host's behalf ends by the
// signal of a crash, whatever handler the host (or a sanitizer) installed:
// the host then names the signal instead of seeing an exit status.
#pragma once

namespace platform {

// Puts the default action back for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
void RestoreDefaultCrashHandling();

}  // namespace platform

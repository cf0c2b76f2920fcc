// A converter program that is ended by a signal (Ctrl-C, SIGTERM, a closed
// terminal) leaves no temporary output behind.
#pragma once

#include <functional>

namespace converter {

// Call first in main, before any thread starts: blocks SIGINT, SIGTERM and
// SIGHUP in this thread (every later thread inherits that) and starts a thread
// that waits for them, removes the temporary outputs and ends the program by
// the same signal. A handler the program has installed for that signal (one
// that puts the terminal back, say) runs first. Also ignores SIGXFSZ, so that
// a write beyond the file size limit fails like a full disk instead of
// killing the program mid-file.
void RemoveTemporaryOutputsOnTermination();

// What the program says when a signal ends it, once the temporary outputs
// are gone (CommittedOutputs() then lists every file it leaves). Runs on the
// waiting thread.
void SetTerminationNote(std::function<void()> note);

}  // namespace converter

// Runs one rule in a process of its own, so that a module that crashes or
// hangs costs that rule only: the rule's process is watched, and a module
// call that does not return within the call limit is reported as a hang.
#pragma once

#include <chrono>
#include <functional>

#include "call_watch.h"

namespace dmodcheck {

struct RunLimits {
    std::chrono::milliseconds call;  // one module call
    std::chrono::milliseconds rule;  // the whole rule, its own waits included
};

// body runs in a forked process, which ends with it (or earlier, by
// CallWatch::FinishRule); its outcome, or what became of the process.
RuleOutcome RunIsolated(const std::function<RuleOutcome()>& body, const RunLimits& limits);

}  // namespace dmodcheck

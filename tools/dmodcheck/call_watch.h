// The record a rule's process shares with the process that watches it: the
// module call in progress (so that a call that never returns is reported by
// name) and, at the end, the rule's outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace dmodcheck {

enum class Verdict : std::uint8_t { Ok, Fail, Skip };

struct RuleOutcome {
    Verdict verdict = Verdict::Ok;
    std::string detail;  // what it saw (Fail), why (Skip), a remark (Ok)
};

class CallWatch {
public:
    // A record in memory that a forked process shares with its parent.
    static CallWatch* CreateShared();
    static void DestroyShared(CallWatch* watch);

    // The watched process: this process's module calls go to watch.
    static void WatchCallsIn(CallWatch* watch);
    static void EnterCall(const char* name);
    static void LeaveCall();
    // Hands the outcome to the watcher and ends the watched process at once:
    // the module's threads may still use what the rule would free on its way
    // out.
    [[noreturn]] static void FinishRule(const RuleOutcome& outcome);
    // What a crash from here on most likely means, added to its report.
    static void SetCrashHint(const char* hint);
    // The same from a signal handler: a failure composed beforehand.
    [[noreturn]] static void FinishRuleFromSignal(const char* failure);

    // The watcher.
    std::uint32_t Calls() const { return calls_.load(std::memory_order_acquire); }
    bool InCall() const { return callsInProgress_.load(std::memory_order_acquire) > 0; }
    std::string LastCall() const;
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    RuleOutcome Outcome() const;
    std::string CrashHint() const;

private:
    std::atomic<std::uint32_t> calls_{0};  // counts every start and end of a call
    // Calls that have not returned: a rule may call from several threads.
    std::atomic<std::int32_t> callsInProgress_{0};
    char callName_[64] = {};
    char crashHint_[256] = {};
    std::atomic<bool> finished_{false};
    Verdict verdict_ = Verdict::Ok;
    char detail_[8192] = {};
};

}  // namespace dmodcheck

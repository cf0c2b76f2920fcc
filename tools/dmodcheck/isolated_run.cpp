/*
 * Forks a child that runs the rule body and reports its calls and outcome through a CallWatch in
 * shared memory, while the parent polls both that memory and the child's state. The parent returns
 * the child's own outcome if it finished, and otherwise builds a failure from the signal, the exit
 * status or the limit that was passed. The watch has to be created before the fork, and it is
 * destroyed after the polling loop has returned.
 */
#include "isolated_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "crash_signals.h"

namespace dmodcheck {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kWatchPeriod{5};

std::string Seconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

std::string WhereItWas(const CallWatch& watch) {
    const std::string call = watch.LastCall();
    if (watch.InCall()) return " in " + call;
    return call.empty() ? std::string(" before any module call") : " outside module calls (last: " + call + ")";
}

void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    // This wait blocks until the killed child is gone, so it leaves no zombie; a wait interrupted
    // by a signal is started again.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

RuleOutcome Watch(pid_t pid, const CallWatch& watch, const RunLimits& limits) {
    const auto start = Clock::now();
    std::uint32_t calls = watch.Calls();
    auto lastChange = start;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Asked before the exit status is looked at: an outcome already recorded stands,
            // however the process ended afterwards.
            if (watch.Finished()) return watch.Outcome();
            if (WIFSIGNALED(status)) {
                const std::string hint = watch.CrashHint();
                return {Verdict::Fail, std::string("crashed (") + strsignal(WTERMSIG(status)) + ")" +
                                           WhereItWas(watch) + (hint.empty() ? "" : " " + hint)};
            }
            return {Verdict::Fail, "ended with exit status " + std::to_string(WEXITSTATUS(status)) + WhereItWas(watch)};
        }
        if (done < 0 && errno != EINTR) return {Verdict::Fail, "lost the rule's process"};

        const auto now = Clock::now();
        // A changed count means a new call, so its time starts again here. The change is noticed
        // up to one watch period late.
        if (watch.Calls() != calls) {
            calls = watch.Calls();
            lastChange = now;
        }
        // The count also stands still while a rule sleeps between calls, so the call limit applies
        // inside a call alone; the rule limit covers the rest.
        if (watch.InCall() && now - lastChange > limits.call) {
            const std::string call = watch.LastCall();
            KillAndReap(pid);
            return {Verdict::Fail, call + " did not return within " + Seconds(limits.call) + " (hang)"};
        }
        if (now - start > limits.rule) {
            const std::string where = WhereItWas(watch);
            KillAndReap(pid);
            return {Verdict::Fail, "did not finish within " + Seconds(limits.rule) + where + " (hang)"};
        }
        std::this_thread::sleep_for(kWatchPeriod);
    }
}

}  // namespace

RuleOutcome RunIsolated(const std::function<RuleOutcome()>& body, const RunLimits& limits) {
    CallWatch* watch = CallWatch::CreateShared();
    if (watch == nullptr) return {Verdict::Fail, "cannot share memory with the rule's process"};
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        CallWatch::DestroyShared(watch);
        return {Verdict::Fail, std::string("cannot start the rule's process: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        platform::RestoreDefaultCrashHandling();
        CallWatch::WatchCallsIn(watch);
        // FinishRule has to end the child here: if it returned, the child would run on into Watch
        // with pid 0.
        CallWatch::FinishRule(body());
    }
    const RuleOutcome outcome = Watch(pid, *watch, limits);
    CallWatch::DestroyShared(watch);
    return outcome;
}

}  // namespace dmodcheck

/*
 * Keeps a record in shared memory through which a watched process tells its watcher what it is
 * doing. The record must be created before the fork, and the watched process must name it with
 * WatchCallsIn, since without that the recording calls do nothing. EnterCall and LeaveCall then
 * track module calls, and one of the two finishing functions stores the outcome and ends the
 * process.
 */
#include "call_watch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace dmodcheck {

namespace {

CallWatch* g_watch = nullptr;

void CopyText(char* to, std::size_t capacity, const std::string& text) {
    // Longer text is cut to leave room for the terminator: 64 bytes hold 63 characters.
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

}  // namespace

CallWatch* CallWatch::CreateShared() {
    void* memory = ::mmap(nullptr, sizeof(CallWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) CallWatch();
}

void CallWatch::DestroyShared(CallWatch* watch) {
    watch->~CallWatch();
    ::munmap(watch, sizeof(CallWatch));
}

void CallWatch::WatchCallsIn(CallWatch* watch) { g_watch = watch; }

void CallWatch::EnterCall(const char* name) {
    if (g_watch == nullptr) return;
    // The name is stored before the counters change, so a watcher that sees the new count finds
    // the name in place.
    CopyText(g_watch->callName_, sizeof g_watch->callName_, name);
    g_watch->callsInProgress_.fetch_add(1, std::memory_order_acq_rel);
    g_watch->calls_.fetch_add(1, std::memory_order_acq_rel);
}

void CallWatch::LeaveCall() {
    if (g_watch == nullptr) return;
    g_watch->callsInProgress_.fetch_sub(1, std::memory_order_acq_rel);
    g_watch->calls_.fetch_add(1, std::memory_order_acq_rel);
}

void CallWatch::FinishRule(const RuleOutcome& outcome) {
    if (g_watch != nullptr) {
        g_watch->verdict_ = outcome.verdict;
        CopyText(g_watch->detail_, sizeof g_watch->detail_, outcome.detail);
        // Stored last with release order: a watcher that reads true with acquire also sees the
        // verdict and detail.
        g_watch->finished_.store(true, std::memory_order_release);
    }
    // _exit does not flush stdio buffers, so pending output would be lost.
    std::fflush(nullptr);
    ::_exit(0);
}

void CallWatch::FinishRuleFromSignal(const char* failure) {
    if (g_watch != nullptr) {
        g_watch->verdict_ = Verdict::Fail;
        // Only bounded copies into existing memory here: a signal handler must not allocate or
        // flush stdio.
        const std::size_t length = strnlen(failure, sizeof g_watch->detail_ - 1);
        std::memcpy(g_watch->detail_, failure, length);
        g_watch->detail_[length] = '\0';
        g_watch->finished_.store(true, std::memory_order_release);
    }
    ::_exit(0);
}

void CallWatch::SetCrashHint(const char* hint) {
    if (g_watch != nullptr) CopyText(g_watch->crashHint_, sizeof g_watch->crashHint_, hint);
}

std::string CallWatch::CrashHint() const { return std::string(crashHint_, strnlen(crashHint_, sizeof crashHint_)); }

std::string CallWatch::LastCall() const { return std::string(callName_, strnlen(callName_, sizeof callName_)); }

RuleOutcome CallWatch::Outcome() const { return {verdict_, std::string(detail_, strnlen(detail_, sizeof detail_))}; }

}  // namespace dmodcheck

// Threads: a module ends every thread it started before DmDeInitModule
// returns, and instances of one library play on two threads at once.
#include <algorithm>
#include <set>
#include <thread>

#include "session.h"

namespace dmodcheck {

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kPollPeriod{2};
// A thread that was joined may stay listed for a moment while the kernel
// tears it down.
constexpr milliseconds kThreadTeardown{1000};

std::vector<ThreadEntry> ThreadsAddedSince(const std::vector<ThreadEntry>& before) {
    std::set<int> known;
    for (const auto& thread : before) known.insert(thread.id);
    std::vector<ThreadEntry> added;
    for (const auto& thread : ProcessThreads())
        if (known.count(thread.id) == 0) added.push_back(thread);
    return added;
}

// One playback to its end and one stopped by DmDeInitModule.
void CheckThreadsLeft(Session& s) {
    OutputCapture whole(s.options.PlayLimit());
    s.PlaySample(whole);
    OutputCapture cut(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmPlaying, cut);
    cut.LetGo();
    s.Expect(s.dm.DmDeInitModule(h), "DmDeInitModule while playing answered false");

    const auto deadline = std::chrono::steady_clock::now() + kThreadTeardown;
    std::vector<ThreadEntry> left = ThreadsAddedSince(s.ThreadsBeforeLoad());
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollPeriod);
        left = ThreadsAddedSince(s.ThreadsBeforeLoad());
    }
    std::string names;
    for (const auto& thread : left) names += (names.empty() ? "" : ", ") + std::string("\"") + thread.name + "\"";
    s.Expect(left.empty(), std::to_string(left.size()) + " thread(s) still ran after DmDeInitModule returned (" +
                               names + "; " + std::to_string(s.ThreadsBeforeLoad().size()) +
                               " before the library loaded): end and join every thread the module started before "
                               "DmDeInitModule returns");
}

// One instance's whole life on a thread of its own; failures are kept for
// the rule, which reads them once the thread has ended.
struct Lane {
    explicit Lane(const Options& options) : out(options.PlayLimit()) {}
    OutputCapture out;
    std::string failure;
};

void Drive(Session& s, Lane& lane, const std::string& who) {
    DmHandle h = s.dm.DmInitModule();
    if (h == nullptr) {
        lane.failure = "DmInitModule on " + who + " answered null";
        return;
    }
    const auto step = [&](bool ok, const char* what) {
        if (!ok && lane.failure.empty())
            lane.failure = std::string(what) + " on " + who + " failed with error " + std::to_string(s.dm.DmLastError(h));
        return ok;
    };
    const bool ready = step(s.dm.DmSetInputMode(h, imFile) && s.dm.DmSetInputName(h, s.options.samplePath.c_str()) &&
                                s.dm.DmSetOutputMode(h, omCallback) &&
                                s.dm.DmSetOutCB(h, &OutputCapture::Data, &OutputCapture::Action, &lane.out),
                            "setting up file input and callback output") &&
                       step(s.dm.DmOpen(h), "DmOpen") && step(s.dm.DmInitStream(h), "DmInitStream") &&
                       step(s.dm.DmPlay(h), "DmPlay");
    if (ready) {
        const auto deadline = std::chrono::steady_clock::now() + s.options.PlayLimit();
        std::int32_t mode = pmPlaying;
        while ((mode == pmPlaying || mode == pmPaused) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kPollPeriod);
            mode = s.dm.DmGetPlayerMode(h);
        }
        if (mode != pmEnded && lane.failure.empty())
            lane.failure = "the playback on " + who + " went to " + ModeName(mode) + " instead of pmEnded";
    }
    s.dm.DmDeInitModule(h);
}

// The first thread is held inside DmPlay (its output's start waits) while
// the second runs a whole playback: two threads are inside the library at
// once, as in a converter that runs several files side by side.
void CheckTwoThreads(Session& s) {
    Lane first(s.options), second(s.options);
    first.out.HoldStart();
    std::thread firstThread([&] { Drive(s, first, "the first thread"); });
    const bool inside = first.out.WaitForActions(1, s.options.PlayLimit());
    if (inside) {
        std::thread secondThread([&] { Drive(s, second, "the second thread, while the first was inside DmPlay"); });
        secondThread.join();
    }
    first.out.Release();
    firstThread.join();
    s.Require(first.failure.empty(), first.failure);
    s.Require(inside, "the first thread's output never started");
    s.Require(second.failure.empty(),
              second.failure + ": instances of one library must work on different threads at once");
    s.Expect(first.out.Bytes() > 0 && first.out.Bytes() == second.out.Bytes() && first.out.Hash() == second.out.Hash(),
             "the two threads' instances delivered " + std::to_string(first.out.Bytes()) + " and " +
                 std::to_string(second.out.Bytes()) + " bytes" +
                 (first.out.Bytes() == second.out.Bytes() ? " (other data)" : "") +
                 ": each instance must play its own stream, whatever other threads do");
}

}  // namespace

std::vector<Rule> ThreadRules() {
    return {
        {"threads-left", "DmDeInitModule: no thread of the module runs after it returns", true, CheckThreadsLeft},
        {"two-threads", "two instances played at once from two threads: each delivers the sample's PCM", true,
         CheckTwoThreads},
    };
}

}  // namespace dmodcheck

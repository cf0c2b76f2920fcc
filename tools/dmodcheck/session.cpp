/*
 * Runs one rule's check against a freshly loaded module and turns what happened into an outcome.
 * Run loads and binds the module, then calls the check, which gathers failures through Expect or
 * ends early through Fail or Skip; those two hand the outcome to CallWatch and do not return. The
 * playback steps build on each other: input and output settings, open, stream init, then play.
 * Waits are polled against the play limit, so a module that stalls between calls becomes a
 * failure.
 */
#include "session.h"

#include <exception>
#include <thread>

namespace dmodcheck {

namespace {

constexpr std::chrono::milliseconds kPollPeriod{2};

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

}  // namespace

// The mode is the index into the table; a number outside 0 to 5 is given in decimal, so 7 becomes
// "7".
std::string ModeName(std::int32_t mode) {
    static const char* const kNames[] = {"pmClosed", "pmOpened", "pmReady", "pmEnded", "pmPlaying", "pmPaused"};
    if (mode >= 0 && mode < 6) return kNames[mode];
    return std::to_string(mode);
}

void Session::Load() {
    // A runtime that starts a helper thread of its own with the process's
    // first new thread (a sanitizer does, again after fork) has it running
    // before the count that the module's threads are told from.
    std::thread([] {}).join();
    threadsBeforeLoad_ = ProcessThreads();
    // Fail does not return, so Bind only runs on a library that loaded.
    if (!library_.Load(options.modulePath)) Fail("cannot load: " + library_.error());
    const auto missing = dm.Bind(library_);
    if (!missing.empty()) Fail("missing exports: " + Join(missing, ", "));
}

void Session::Expect(bool ok, const std::string& failure) {
    if (!ok) failures_.push_back(failure);
}

void Session::Fail(const std::string& failure) {
    failures_.push_back(failure);
    CallWatch::FinishRule(Outcome());
}

void Session::Skip(const std::string& reason) {
    skipReason_ = reason;
    CallWatch::FinishRule(Outcome());
}

// Failures outrank a skip, and a skip outranks a remark: a rule that skips after a failed Expect
// still counts as failed.
RuleOutcome Session::Outcome() const {
    if (!failures_.empty()) return {Verdict::Fail, Join(failures_, "; ")};
    if (!skipReason_.empty()) return {Verdict::Skip, skipReason_};
    return {Verdict::Ok, remark_};
}

RuleOutcome Session::Run(const Options& options, void (*check)(Session&)) {
    Session session(options);
    try {
        session.Load();
        check(session);
    } catch (const std::exception& e) {
        // Added to the list, so failures noted before the exception stay in the message.
        session.failures_.push_back(std::string("the check itself failed: ") + e.what());
    }
    return session.Outcome();
}

void Session::RequireCall(bool ok, DmHandle h, const std::string& what) {
    if (!ok) Fail(what + " failed (error " + std::to_string(TakeError(h)) + ")");
}

DmHandle Session::NewInstance() {
    DmHandle h = dm.DmInitModule();
    Require(h != nullptr, "DmInitModule answered null");
    return h;
}

DmHandle Session::InstanceIn(std::int32_t mode, OutputCapture& out) {
    DmHandle h = NewInstance();
    if (mode == pmClosed) return h;
    OpenSample(h, out);
    if (mode == pmOpened) return h;
    InitStream(h);
    // pmReady matches neither branch and returns the instance as InitStream left it.
    if (mode == pmEnded) {
        // Plain Play here, because an output held in its first block would never end.
        Play(h);
        ReachEndedUnread(h, out);
    } else if (mode == pmPlaying || mode == pmPaused) {
        PlayHeld(h, out);
        if (mode == pmPaused) RequireCall(dm.DmPause(h), h, "DmPause");
    }
    return h;
}

std::string Session::WorkFile(const std::string& name) const { return options.workDir + "/" + name; }

void Session::OpenSample(DmHandle h, OutputCapture& out) {
    // The chain stops at the first refused setting, so the error code read afterwards belongs to
    // that call.
    RequireCall(dm.DmSetInputMode(h, imFile) && dm.DmSetInputName(h, options.samplePath.c_str()) &&
                    dm.DmSetOutputMode(h, omCallback) &&
                    dm.DmSetOutCB(h, &OutputCapture::Data, &OutputCapture::Action, &out),
                h, "setting up file input and callback output");
    RequireCall(dm.DmOpen(h), h, "DmOpen of the sample");
}

void Session::InitStream(DmHandle h) { RequireCall(dm.DmInitStream(h), h, "DmInitStream of the sample"); }

void Session::Play(DmHandle h) { RequireCall(dm.DmPlay(h), h, "DmPlay"); }

void Session::PlayHeld(DmHandle h, OutputCapture& out) {
    // Must precede Play, or the first block could pass before the hold is in place.
    out.Hold();
    Play(h);
    Require(out.WaitForBlocks(1, options.PlayLimit()), "no PCM block reached the output callback");
}

void Session::WaitForEnd(DmHandle h) {
    const auto deadline = std::chrono::steady_clock::now() + options.PlayLimit();
    std::int32_t mode = pmPlaying;
    while (std::chrono::steady_clock::now() < deadline) {
        mode = Mode(h);
        if (mode == pmEnded) return;
        // Paused is tolerated and polled on; any other mode ends the rule at once instead of using
        // up the limit.
        if (mode != pmPlaying && mode != pmPaused)
            Fail("the playback went to " + ModeName(mode) + " instead of pmEnded");
        std::this_thread::sleep_for(kPollPeriod);
    }
    // The limit is in milliseconds: the default 5000 times 12 is reported as 60 s.
    Fail("the playback did not reach pmEnded within " + std::to_string(options.PlayLimit().count() / 1000) +
         " s (still " + ModeName(mode) + ")");
}

void Session::PlaySample(OutputCapture& out) {
    DmHandle h = InstanceIn(pmReady, out);
    Play(h);
    WaitForEnd(h);
    dm.DmDeInitModule(h);
}

void Session::ReachEndedUnread(DmHandle h, OutputCapture& out) {
    Require(out.WaitForOutputEnd(options.PlayLimit()), "the output did not end within the play limit");
    // A fresh deadline, so this method can take up to two play limits in all.
    const auto deadline = std::chrono::steady_clock::now() + options.PlayLimit();
    // The call serves as a probe; OpenSample already chose callback output, so its success leaves
    // the setting as it was.
    while (!dm.DmSetOutputMode(h, omCallback)) {
        TakeError(h);
        Require(std::chrono::steady_clock::now() < deadline,
                "the output ended but the module still refuses DmSetOutputMode as if playing");
        std::this_thread::sleep_for(kPollPeriod);
    }
}

BlockFormat Session::StreamFormat(DmHandle h) {
    std::uint32_t record[8] = {};
    // Passes the buffer's capacity in, 32 bytes; the value left by the call tells which record
    // layout was filled.
    std::uint32_t size = sizeof record;
    RequireCall(dm.DmGetInfo1(h, record, &size), h, "DmGetInfo1");
    // This layout has one more word at index 1, so the values found at 1 and 2 in the other layout
    // sit at 2 and 3 here. Index 0 is the same in both.
    if (size == sizeof(DmFormatInfo16)) {
        return {static_cast<std::int32_t>(record[3]), static_cast<std::int32_t>(record[0]),
                static_cast<std::int32_t>(record[2])};
    }
    return {static_cast<std::int32_t>(record[2]), static_cast<std::int32_t>(record[0]),
            static_cast<std::int32_t>(record[1])};
}

}  // namespace dmodcheck

// What a rule works with in its process: the module loaded and bound, the
// failures the rule has seen so far, and the steps that bring an instance to
// a player mode, each required to succeed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "call_watch.h"
#include "dynlib.h"
#include "module_exports.h"
#include "output_capture.h"
#include "process_threads.h"
#include "rule.h"

namespace dmodcheck {

std::string ModeName(std::int32_t mode);

class Session {
public:
    explicit Session(const Options& options) : options(options) {}

    ModuleExports dm;
    const Options& options;

    // Failures: Expect notes one and goes on; Fail notes one and ends the
    // rule with its process, Skip ends it too.
    void Expect(bool ok, const std::string& failure);
    [[noreturn]] void Fail(const std::string& failure);
    void Require(bool ok, const std::string& failure) {
        if (!ok) Fail(failure);
    }
    // Ends the rule when a call to h failed, with the code it left.
    void RequireCall(bool ok, DmHandle h, const std::string& what);
    [[noreturn]] void Skip(const std::string& reason);
    void Remark(const std::string& remark) { remark_ = remark; }
    RuleOutcome Outcome() const;

    // Runs check with a fresh session; every way out becomes an outcome.
    static RuleOutcome Run(const Options& options, void (*check)(Session&));

    DmHandle NewInstance();
    std::int32_t TakeError(DmHandle h) { return dm.DmLastError(h); }
    std::int32_t Mode(DmHandle h) { return dm.DmGetPlayerMode(h); }
    void Unload() { library_.Release(); }
    // The process's threads when the rule began, before the module loaded.
    const std::vector<ThreadEntry>& ThreadsBeforeLoad() const { return threadsBeforeLoad_; }
    std::string WorkFile(const std::string& name) const;

    // A new instance brought to mode with the steps below (pmEnded unread).
    DmHandle InstanceIn(std::int32_t mode, OutputCapture& out);
    // Steps, each required: file input of the sample and callback output to
    // out (pmOpened); the stream's format read (pmReady); playback started
    // with out holding the playback thread in the first block (pmPlaying).
    void OpenSample(DmHandle h, OutputCapture& out);
    void InitStream(DmHandle h);
    void PlayHeld(DmHandle h, OutputCapture& out);
    void Play(DmHandle h);
    // Polls DmGetPlayerMode until it reports pmEnded; the rule fails when the
    // playback did not end within the play limit.
    void WaitForEnd(DmHandle h);
    // The whole sample played to out by an instance of its own, freed after.
    void PlaySample(OutputCapture& out);
    // Waits until the playback has ended without reading the player mode,
    // which would turn pmEnded into pmOpened: the output ended and the
    // module accepts a call it refuses while playing.
    void ReachEndedUnread(DmHandle h, OutputCapture& out);
    // The stream's format by DmGetInfo1 (pmReady and above).
    BlockFormat StreamFormat(DmHandle h);

private:
    // The rule fails when the module does not load or lacks an export.
    void Load();
    platform::DynamicLibrary library_;
    std::vector<ThreadEntry> threadsBeforeLoad_;
    std::vector<std::string> failures_;
    std::string remark_;
    std::string skipReason_;
};

}  // namespace dmodcheck

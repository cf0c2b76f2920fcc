// Which exports each player mode allows: in every mode the sample can bring
// an instance to, each export is called once and must be refused with
// errWrongMode, or accepted, as the interface says for that mode.
#include <cstdlib>
#include <cstring>

#include "session.h"

namespace dmodcheck {

namespace {

// One letter per player mode, in the modes' order: pmClosed, pmOpened,
// pmReady, pmEnded, pmPlaying, pmPaused.
//   r  refused: false (or -1), errWrongMode, the mode unchanged
//   a  accepted: true (or a value >= 0), no errWrongMode
//   t  always true
//   n  any answer, but not refused for the mode (no errWrongMode)
//   ?  the module's choice: a refusal must come with errWrongMode
//   -  not called here: the call changes the mode (its own rules check it)
struct ProbeArgs {
    Session& s;
    DmHandle h;
    OutputCapture& out;
};

struct Probe {
    const char* name;
    const char* modes;
    bool integer;
    std::int64_t (*call)(ProbeArgs&);
};

const Probe kProbes[] = {
    // A module with one input mode may accept it in any mode.
    {"DmSetInputMode", "a?????", false,
     [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetInputMode(a.h, imFile); }},
    {"DmSetInputName", "arrrrr", false,
     [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetInputName(a.h, a.s.options.samplePath.c_str()); }},
    {"DmSetOutputMode", "aaaarr", false,
     [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetOutputMode(a.h, omCallback); }},
    {"DmSetOutputName", "aaaarr", false,
     [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetOutputName(a.h, nullptr); }},
    {"DmSetOutputDev", "arrrrr", false,
     [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetOutputDev(a.h, DM_DEFAULT_DEVICE); }},
    {"DmSetDevNum", "aaaarr", false,
     [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetDevNum(a.h, DM_DEFAULT_DEVICE); }},
    {"DmSetBuffers", "aa??rr", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetBuffers(a.h, 0, 0); }},
    {"DmSetLimits", "tttttt", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetLimits(a.h, 0, 0); }},
    {"DmSetPriority", "nnnnnn", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetPriority(a.h, 0); }},
    {"DmSetWindow", "aaaarr", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetWindow(a.h, nullptr); }},
    {"DmUseOutCB", "aaaarr", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmUseOutCB(a.h, 0); }},
    {"DmSetOutCB", "aaaarr", false,
     [](ProbeArgs& a) -> std::int64_t {
         return a.s.dm.DmSetOutCB(a.h, &OutputCapture::Data, &OutputCapture::Action, &a.out);
     }},
    {"DmSetInCB", "arrrrr", false,
     [](ProbeArgs& a) -> std::int64_t {
         return a.s.dm.DmSetInCB(a.h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {"DmSetExtras", "tttttt", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetExtras(a.h, 0); }},
    {"DmOpen", "-rrrrr", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmOpen(a.h); }},
    {"DmInitStream", "r-r-rr", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmInitStream(a.h); }},
    {"DmPlay", "rr-rrr", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmPlay(a.h); }},
    {"DmPause", "rrrr-a", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmPause(a.h); }},
    {"DmResume", "rrrra-", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmResume(a.h); }},
    {"DmStop", "rrr---", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmStop(a.h); }},
    {"DmClose", "t-----", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmClose(a.h); }},
    {"DmGetSize", "rraaaa", true, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmGetSize(a.h); }},
    {"DmGetPos", "rrraaa", true, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmGetPos(a.h); }},
    // Playing, a reposition waits for the playback thread, which is held here.
    {"DmSetPos", "rrrr--", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmSetPos(a.h, 0); }},
    {"DmCanSetPos", "rnnnnn", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmCanSetPos(a.h); }},
    {"DmCanPause", "tttttt", false, [](ProbeArgs& a) -> std::int64_t { return a.s.dm.DmCanPause(a.h); }},
    {"DmGetInfo1", "rraaaa", false,
     [](ProbeArgs& a) -> std::int64_t {
         std::uint32_t record[16];
         std::uint32_t size = sizeof record;
         return a.s.dm.DmGetInfo1(a.h, record, &size);
     }},
    // Room around the slot: a write past it is the info2 rule's to report.
    {"DmGetInfo2", "raaaaa", false,
     [](ProbeArgs& a) -> std::int64_t {
         void* room[8] = {};
         return a.s.dm.DmGetInfo2(a.h, &room[4]);
     }},
    {"DmCanSetVolume", "nnnnnn", false,
     [](ProbeArgs& a) -> std::int64_t {
         DmBool leftRight = 0;
         return a.s.dm.DmCanSetVolume(a.h, &leftRight);
     }},
    // The volume is set to what it is, so that checking a module never
    // changes what a sound device plays at.
    {"DmGetVolume/DmSetVolume", "nnnnnn", false,
     [](ProbeArgs& a) -> std::int64_t {
         std::uint32_t volume = 0;
         if (!a.s.dm.DmGetVolume(a.h, &volume)) return 0;
         return a.s.dm.DmSetVolume(a.h, volume);
     }},
    {"DmHasEQ", "nnnnnn", false,
     [](ProbeArgs& a) -> std::int64_t {
         DmBool has = 0;
         return a.s.dm.DmHasEQ(a.h, &has);
     }},
};

bool Failed(const Probe& p, std::int64_t result) { return p.integer ? result < 0 : (result & 0xFF) == 0; }

// Calls every probe that mode has a rule for. In pmEnded the mode is not read
// after each call (reading it ends pmEnded); the caller reads it once at the end.
void ProbeMode(Session& s, DmHandle h, OutputCapture& out, std::int32_t mode) {
    ProbeArgs args{s, h, out};
    const bool readMode = mode != pmEnded;
    for (const Probe& p : kProbes) {
        const char rule = p.modes[mode];
        if (rule == '-') continue;
        s.TakeError(h);
        const std::int64_t result = p.call(args);
        const std::int32_t code = s.TakeError(h);
        const std::string said =
            std::string(p.name) + " answered " + std::to_string(result) + " with error " + std::to_string(code);
        const bool failed = Failed(p, result);
        switch (rule) {
            case 'r':
                s.Expect(failed && code == errWrongMode, said + " (expected a refusal with errWrongMode)");
                break;
            case 'a':
                s.Expect(!failed && code != errWrongMode, said + " (expected it accepted)");
                break;
            case 't':
                s.Expect(!failed && code != errWrongMode, said + " (expected true)");
                break;
            case 'n':
                s.Expect(code != errWrongMode, said + " (allowed in every mode)");
                break;
            case '?':
                s.Expect(!failed || code == errWrongMode, said + " (a refusal must say errWrongMode)");
                break;
        }
        if (readMode) {
            const std::int32_t now = s.Mode(h);
            s.Expect(now == mode, std::string(p.name) + " changed the mode to " + ModeName(now));
            if (now != mode) return;
        }
    }
}

template <std::int32_t Mode>
void CheckIn(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(Mode, out);
    ProbeMode(s, h, out, Mode);
    if (Mode == pmEnded) {
        const std::int32_t position = s.dm.DmGetPos(h);
        const std::int32_t size = s.dm.DmGetSize(h);
        s.Expect(position == size,
                 "DmGetPos in pmEnded answered " + std::to_string(position) + ", DmGetSize " + std::to_string(size));
        const std::int32_t mode = s.Mode(h);
        s.Expect(mode == pmEnded, "after the calls the mode read " + ModeName(mode) + " (expected pmEnded)");
    }
    out.LetGo();
    s.dm.DmDeInitModule(h);
}

}  // namespace

std::vector<Rule> ModeRules() {
    return {
        {"modes-closed", "player modes: the exports' rules in pmClosed", false, CheckIn<pmClosed>},
        {"modes-opened", "player modes: the exports' rules in pmOpened", true, CheckIn<pmOpened>},
        {"modes-ready", "player modes: the exports' rules in pmReady", true, CheckIn<pmReady>},
        {"modes-playing", "player modes: the exports' rules in pmPlaying", true, CheckIn<pmPlaying>},
        {"modes-paused", "player modes: the exports' rules in pmPaused", true, CheckIn<pmPaused>},
        {"modes-ended", "player modes: the exports' rules in pmEnded", true, CheckIn<pmEnded>},
    };
}

}  // namespace dmodcheck

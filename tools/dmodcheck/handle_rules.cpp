// Bad handles, the last error and the equalizer's refusals.
#include <array>
#include <cstring>
#include <iterator>

#include "session.h"

namespace dmodcheck {

namespace {

// What a bad-handle call may write to: nothing, so every value must stay.
struct OutValues {
    std::array<std::uint8_t, 64> record;
    std::uint32_t recordSize = 64;
    void* info = reinterpret_cast<void*>(0x1234);
    DmBool flag = 7;
    std::uint32_t volume = 0x12345;

    // The starting values are all nonzero, so a call that merely clears an out-value is noticed as
    // well as one that fills it.
    OutValues() { record.fill(0xEE); }
    bool operator==(const OutValues& other) const {
        return record == other.record && recordSize == other.recordSize && info == other.info && flag == other.flag &&
               volume == other.volume;
    }
};

// One export wrapped to a common signature. The lambdas capture nothing, which lets them convert
// to plain function pointers, and every result is widened to 64 bits so that Booleans and integers
// pass through the same check.
struct BadHandleCall {
    const char* name;
    std::int64_t (*call)(Session&, DmHandle, OutValues&);
    std::int64_t refusal;  // -1 for the integer results, 0 (false) for the rest
    // A module may answer this call from its arguments alone, without
    // looking at the handle (an input mode it always has, no equalizer):
    // then a bad handle gets exactly a valid instance's answer.
    bool mayIgnoreHandle = false;
};

// The loop in CheckBadHandle makes these calls in this order with the same bad handle. An export
// without a row would go unchecked, which is why the row count is tied to kExportCount below.
const BadHandleCall kBadHandleCalls[] = {
    {"DmDeInitModule", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmDeInitModule(h); }, 0},
    {"DmLastError", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmLastError(h); }, -1},
    {"DmGetPlayerMode", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmGetPlayerMode(h); }, -1},
    {"DmSetInputMode",
     [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetInputMode(h, imFile); }, 0, true},
    {"DmSetInputName", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetInputName(h, "x"); },
     0},
    {"DmSetOutputMode",
     [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetOutputMode(h, omFile); }, 0},
    {"DmSetOutputName", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetOutputName(h, "x"); },
     0},
    {"DmSetOutputDev", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetOutputDev(h, 0); }, 0},
    {"DmSetDevNum", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetDevNum(h, 0); }, 0},
    {"DmSetBuffers", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetBuffers(h, 1, 1); }, 0},
    {"DmSetLimits", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetLimits(h, 0, 0); }, 0},
    {"DmSetPriority", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetPriority(h, 0); }, 0},
    {"DmSetWindow", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetWindow(h, nullptr); }, 0},
    {"DmUseOutCB", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmUseOutCB(h, 1); }, 0},
    {"DmSetOutCB",
     [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetOutCB(h, nullptr, nullptr, nullptr); },
     0},
    {"DmSetInCB",
     [](Session& s, DmHandle h, OutValues&) -> std::int64_t {
         return s.dm.DmSetInCB(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
     },
     0},
    {"DmSetExtras", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetExtras(h, 0); }, 0},
    {"DmOpen", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmOpen(h); }, 0},
    {"DmInitStream", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmInitStream(h); }, 0},
    {"DmPlay", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmPlay(h); }, 0},
    {"DmPause", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmPause(h); }, 0},
    {"DmResume", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmResume(h); }, 0},
    {"DmStop", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmStop(h); }, 0},
    {"DmClose", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmClose(h); }, 0},
    {"DmGetSize", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmGetSize(h); }, -1},
    {"DmGetPos", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmGetPos(h); }, -1},
    {"DmSetPos", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetPos(h, 0); }, 0},
    {"DmCanSetPos", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmCanSetPos(h); }, 0},
    {"DmCanPause", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmCanPause(h); }, 0},
    {"DmGetInfo1",
     [](Session& s, DmHandle h, OutValues& out) -> std::int64_t {
         // Both pointers lead into the same OutValues, so a changed size shows in the comparison
         // just as a changed record byte does.
         return s.dm.DmGetInfo1(h, out.record.data(), &out.recordSize);
     },
     0},
    {"DmGetInfo2", [](Session& s, DmHandle h, OutValues& out) -> std::int64_t { return s.dm.DmGetInfo2(h, &out.info); },
     0},
    {"DmCanSetVolume",
     [](Session& s, DmHandle h, OutValues& out) -> std::int64_t { return s.dm.DmCanSetVolume(h, &out.flag); }, 0},
    {"DmGetVolume",
     [](Session& s, DmHandle h, OutValues& out) -> std::int64_t { return s.dm.DmGetVolume(h, &out.volume); }, 0},
    {"DmSetVolume", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmSetVolume(h, 0); }, 0},
    {"DmHasEQ", [](Session& s, DmHandle h, OutValues& out) -> std::int64_t { return s.dm.DmHasEQ(h, &out.flag); }, 0,
     true},
    {"DmUseEQ", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmUseEQ(h, 1); }, 0},
    {"DmEQ", [](Session& s, DmHandle h, OutValues&) -> std::int64_t { return s.dm.DmEQ(h, 0, 0, 0); }, 0},
};
// All but DmInitModule, DmGetVersion and the three texts.
static_assert(std::size(kBadHandleCalls) == kExportCount - 5, "every export that takes a handle");

// A Boolean result counts by its low byte; an integer result must be -1.
bool Refused(std::int64_t result, std::int64_t refusal) {
    // With refusal 0 a result of 0x1200 passes, since its low byte is 0, while 0x1201 does not.
    // With refusal -1 the whole value is compared, so 0 is no refusal there.
    return refusal == 0 ? (result & 0xFF) == 0 : result == refusal;
}

// Every export given bad, with an error code waiting on a real instance that
// none of the calls may set or clear.
void CheckBadHandle(Session& s, DmHandle bad) {
    // The real instance is never passed to the table's calls. It stands by as a witness: its
    // waiting error and its mode show whether a call with the bad handle reached a real instance
    // after all.
    DmHandle h = s.NewInstance();
    s.dm.DmPlay(h);  // refused in pmClosed: a code to keep
    // Reading the code also takes it away, so the same refused DmPlay is made again to leave an
    // equal code waiting during the loop.
    const std::int32_t waiting = s.TakeError(h);
    s.dm.DmPlay(h);
    const OutValues before;
    // Shared by all calls that must refuse and compared with before only once, after the loop. A
    // write by one of them therefore stays visible to the end, but the message cannot say which
    // call made it.
    OutValues out;
    DmHandle valid = s.NewInstance();  // what the handle-free answers must equal
    for (const auto& c : kBadHandleCalls) {
        if (c.mayIgnoreHandle) {
            // These calls may rightly write an answer, so they get values of their own and leave
            // the shared out unchanged for the final check.
            OutValues badOut, validOut;
            const std::int64_t result = c.call(s, bad, badOut);
            // A module that does look at the handle ends here, and the valid instance is not asked
            // at all.
            if (Refused(result, c.refusal) && badOut == before) continue;
            const std::int64_t validResult = c.call(s, valid, validOut);
            // Result and out-values must both agree. If DmHasEQ answers 1 and sets flag from 7 to
            // 0 for the bad handle, it must also answer 1 and set flag to 0 for the valid one.
            s.Expect(result == validResult && badOut == validOut,
                     std::string(c.name) + " answered " + std::to_string(result) +
                         " (expected a refusal, or the answer of a valid handle, " + std::to_string(validResult) +
                         ", with its out-values)");
            continue;
        }
        const std::int64_t result = c.call(s, bad, out);
        s.Expect(Refused(result, c.refusal), std::string(c.name) + " answered " + std::to_string(result) +
                                                 " (expected " + std::to_string(c.refusal) + ")");
    }
    s.dm.DmDeInitModule(valid);
    // Covers the refusing calls only; the calls that may ignore the handle were compared inside
    // the loop.
    s.Expect(out == before, "a call wrote through its out-arguments");
    // Read only after the whole table has run, because the read itself would clear the code the
    // calls are meant to leave alone.
    const std::int32_t after = s.TakeError(h);
    s.Expect(after == waiting, "the waiting error " + std::to_string(waiting) + " became " + std::to_string(after));
    // The table contains DmOpen, DmPlay and DmClose, so a module that falls back to some current
    // instance could change its mode without touching the waiting error.
    s.Expect(s.Mode(h) == pmClosed, "the real instance left pmClosed");
    s.dm.DmDeInitModule(h);
}

void CheckNullHandle(Session& s) { CheckBadHandle(s, nullptr); }

// Passes the address of ordinary memory as a handle. The module may read it without a fault, so it
// has to recognise by the contents or the address that no instance lives there. Writes are noticed
// within these 256 bytes (64 values of 4 bytes).
void CheckOtherMemory(Session& s) {
    std::array<std::uint32_t, 64> other;
    other.fill(0x5A5A5A5A);
    // Taken before the calls, as the reference for the comparison at the end.
    const auto copy = other;
    CheckBadHandle(s, other.data());
    s.Expect(other == copy, "the memory behind the handle was written");
}

// DmPlay on an instance that was never opened serves as a failure that can be had without a
// sample. The two reads follow each other with no call between them, so the second shows whether
// the first cleared the code.
void CheckLastError(Session& s) {
    DmHandle h = s.NewInstance();
    s.Expect(!s.dm.DmPlay(h), "DmPlay in pmClosed answered true");
    const std::int32_t first = s.TakeError(h);
    const std::int32_t second = s.TakeError(h);
    s.Expect(first == errWrongMode, "the first read gave " + std::to_string(first) + " (expected errWrongMode 2)");
    s.Expect(second == errNone, "the second read gave " + std::to_string(second) + " (expected errNone 0)");
    // A refusal must leave the state alone too, not just report an error.
    s.Expect(s.Mode(h) == pmClosed, "the refused DmPlay left pmClosed");
    s.dm.DmDeInitModule(h);
}

void CheckEqualizer(Session& s) {
    DmHandle h = s.NewInstance();
    // Starts at 0, so a module that leaves the flag unwritten is treated as having no equalizer
    // and must refuse both calls below.
    DmBool has = 0;
    s.dm.DmHasEQ(h, &has);
    if (has != 0) {
        // With an equalizer present there is no refusal to test, so the rule only notes the fact.
        s.Remark("the module has an equalizer");
    } else {
        s.Expect(!s.dm.DmUseEQ(h, 1), "DmUseEQ answered true");
        // Read before DmEQ is called, so that each refusal is judged by its own code and not by
        // one left from the call before.
        const std::int32_t useCode = s.TakeError(h);
        s.Expect(useCode == errNotImplemented, "DmUseEQ left error " + std::to_string(useCode));
        s.Expect(!s.dm.DmEQ(h, 0, 0, 0), "DmEQ answered true");
        const std::int32_t eqCode = s.TakeError(h);
        s.Expect(eqCode == errNotImplemented, "DmEQ left error " + std::to_string(eqCode));
    }
    s.dm.DmDeInitModule(h);
}

}  // namespace

// Each check creates and frees its own instances, so no rule builds on an instance left by
// another.
std::vector<Rule> HandleRules() {
    return {
        {"bad-handle-null", "bad handle (null): refused by every export, the last error untouched", false, CheckNullHandle},
        {"bad-handle-memory", "bad handle (other memory): refused by every export, nothing written", false, CheckOtherMemory},
        {"last-error", "DmLastError: the code once, then errNone", false, CheckLastError},
        {"equalizer", "without an equalizer DmUseEQ and DmEQ are refused with errNotImplemented", false, CheckEqualizer},
    };
}

}  // namespace dmodcheck

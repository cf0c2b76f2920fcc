// A decoder module for the player's tests that does no decoding: it appends
// every call with its arguments to the file named by SCRIPTED_MODULE_LOG, and
// behaves as the file named by SCRIPTED_MODULE_SCRIPT tells it, read again at
// every call. Script lines:
//   refuse <export> <code>   the export answers false (null, -1) and the last
//                            error becomes <code>; a text query still
//                            reports the length
//   volume <value>           what DmGetVolume yields (hex with 0x)
//   canSetVolume <r> <flag>  DmCanSetVolume answers r and writes flag
//   hasEQ <flag>             DmHasEQ writes flag
//   text <export> <words..>  the text of DmGetName, DmGetAbout or DmGetExts
//   actions <start> <end>    the Init values DmPlay hands the action callback
//   playbackError <code>     DmPlay succeeds but leaves <code> as the last
//                            error, as a failing playback thread would
// With callback input, DmOpen, DmInitStream and DmClose call the input
// callbacks as a wave module does; with callback output (or the output tap)
// DmPlay calls the output callbacks; each callback's answer is logged.
// Playback ends at once: the mode after DmPlay is pmEnded.
// Built twice: scripted.dmod, and scripted_noeq.dmod without DmEQ.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dmod.h"

namespace {

// Keeps a single static instance whose address is the handle, and sends nearly every export down
// the same road: log the call, check the handle, look for a scripted refusal, then change the
// instance. The stored input mode and callbacks steer DmOpen, DmInitStream and closing; the output
// mode, tap flag and callbacks steer DmPlay. DmInitModule must come first: before it, and again
// after DmDeInitModule, calls that take a handle fail. Logging precedes the checks, so refused
// calls and those with a bad handle are in the log too.
struct Instance {
    // As the first member it lies at the very address handed out as the handle.
    uint32_t tag = DM_MODULE_TAG;
    int32_t mode = pmClosed;
    // Set by a refusal, a failed input open or a playbackError line, and reset when DmLastError
    // reads it.
    int32_t lastError = errNone;
    int32_t inputMode = imFile;
    int32_t outputMode = omMMSystem;
    // Lets the output callbacks run in DmPlay even when the output mode is not omCallback.
    bool useOutCB = false;
    // The value chosen by the open callback, handed back unchanged to the other input callbacks.
    int32_t streamData = 0;
    OutputDataCallback data = nullptr;
    OutputActionCallback action = nullptr;
    void* outContext = nullptr;
    InputOpenCallback open = nullptr;
    InputCloseCallback close = nullptr;
    InputGetSizeCallback getSize = nullptr;
    InputSeekCallback seek = nullptr;
    InputReadCallback read = nullptr;
    void* inContext = nullptr;
};

Instance instance;
// The handle is the same address in every life of the module, so this flag is what tells a live
// handle from one already given up.
bool alive = false;

// The file is opened and closed for each line, so a test can read the line as soon as the call
// returns, and lines from before and after a reload follow one another. Without the variable
// nothing is logged.
void Log(const std::string& line) {
    const char* path = std::getenv("SCRIPTED_MODULE_LOG");
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// The format of %p is left to the C library, so the address is written as a hexadecimal integer
// that tests can match exactly.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return text;
}

std::string SetOrNull(const void* p) { return p != nullptr ? "set" : "null"; }

// The script line whose first two words are verb and name (name may be
// empty); its remaining words, or nothing when there is no such line.
bool ScriptLine(const std::string& verb, const std::string& name, std::vector<std::string>& rest) {
    const char* path = std::getenv("SCRIPTED_MODULE_SCRIPT");
    if (path == nullptr) return false;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string v, n;
        words >> v;
        if (v != verb) continue;
        // An empty name means the line has no second key, so "volume 0x10" yields {"0x10"}, while
        // "refuse DmOpen 5" asked with its name yields {"5"}.
        if (!name.empty()) {
            words >> n;
            if (n != name) continue;
        }
        // Cleared only on a match: when no line fits, the caller's vector stays as it was. The
        // first matching line wins.
        rest.clear();
        for (std::string w; words >> w;) rest.push_back(w);
        return true;
    }
    return false;
}

// Base 0 lets strtoll take decimal and 0x forms, so "0x10" gives 16. A missing word gives
// otherwise, but a word that is no number gives 0.
long long Number(const std::vector<std::string>& words, std::size_t at, long long otherwise) {
    return at < words.size() ? std::strtoll(words[at].c_str(), nullptr, 0) : otherwise;
}

// Has a side effect: a match overwrites the last error, with 0 if the line gives no code. Callers
// with a handle therefore check it first.
bool Refused(const char* name) {
    std::vector<std::string> rest;
    if (!ScriptLine("refuse", name, rest)) return false;
    instance.lastError = static_cast<int32_t>(Number(rest, 0, 0));
    return true;
}

bool Valid(DmHandle h) { return alive && h == &instance; }

// Logs the call; false for a bad handle or a scripted refusal.
DmBool Answer(DmHandle h, const char* name, const std::string& args = "") {
    Log(args.empty() ? std::string(name) : std::string(name) + " " + args);
    // The handle is tested before the script, so a bad handle leaves the last error alone.
    if (!Valid(h)) return 0;
    return Refused(name) ? 0 : 1;
}

// Widening to long long keeps signed and unsigned 32-bit values exact in the log: -1 as int32_t
// prints as -1, as uint32_t as 4294967295.
std::string Args(std::initializer_list<long long> values) {
    std::string out;
    for (long long v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

// The brackets keep an empty name, logged as [], apart from a null one.
std::string Name(const char* name) { return name != nullptr ? "[" + std::string(name) + "]" : "(null)"; }

// Serves the usual two calls: the first, with a null buffer, fails but yields the length, the
// second copies. For "*.tst" the length reported is 5 and the buffer needs 6 bytes for the final
// zero. The size is logged as the caller passed it, before it is overwritten.
DmBool TextQuery(const char* name, const char* standard, char* buffer, uint32_t* size) {
    Log(std::string(name) + " " + SetOrNull(buffer) + " " + std::to_string(*size));
    std::vector<std::string> rest;
    std::string text = standard;
    // The words are joined by single spaces, so runs of spaces in the script shrink; a text line
    // without words gives an empty text.
    if (ScriptLine("text", name, rest)) {
        text.clear();
        for (const auto& w : rest) text += (text.empty() ? "" : " ") + w;
    }
    const auto len = static_cast<uint32_t>(text.size());
    // Must be worked out before the length replaces the caller's buffer size in the same variable.
    const bool fits = buffer != nullptr && *size >= len + 1;
    *size = len;
    // A query that does not fit returns before Refused is asked, so asking for the length never
    // sets the last error.
    if (!fits || Refused(name)) return 0;
    std::memcpy(buffer, text.c_str(), len + 1);
    return 1;
}

void CloseInput() {
    // DmClose and DmDeInitModule both come here; this test keeps the close callback to one call
    // per successful open.
    if (instance.mode == pmClosed) return;
    if (instance.inputMode == imCallback && instance.close != nullptr) {
        const DmBool r = instance.close(instance.inContext, instance.streamData);
        Log("cb InputClose " + Args({r}));
    }
    instance.mode = pmClosed;
}

void RunOutputCallbacks() {
    if (instance.outputMode != omCallback && !instance.useOutCB) return;
    std::vector<std::string> rest;
    // The result is ignored on purpose: without an actions line rest stays empty and the defaults
    // 1 and 0 apply.
    ScriptLine("actions", "", rest);
    const auto start = static_cast<DmBoolArg>(Number(rest, 0, 1));
    const auto end = static_cast<DmBoolArg>(Number(rest, 1, 0));
    // The values reach the callback as scripted, not reduced to 0 or 1, and the start notice comes
    // before the data and the end notice.
    if (instance.action != nullptr) Log("cb OutputAction " + Args({start, instance.action(start, instance.outContext)}));
    if (instance.data != nullptr) {
        // Eight bytes are two frames of 16-bit stereo. The block lives on the stack, so the
        // callback must copy what it wants to keep.
        unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Log("cb OutputData " + Args({instance.data(block, 16, 2, 44100, sizeof block, instance.outContext)}));
    }
    if (instance.action != nullptr) Log("cb OutputAction " + Args({end, instance.action(end, instance.outContext)}));
}

// The loader runs these two when the library is loaded and unloaded, which lets a test tell
// loading from DmInitModule.
__attribute__((constructor)) void Loaded() { Log("<load>"); }
__attribute__((destructor)) void Unloaded() { Log("<unload>"); }

}  // namespace

extern "C" {

DmHandle DM_CALL DmInitModule(void) {
    Log("DmInitModule");
    // A refusal leaves alive and the rest of the instance untouched; the code it stored is wiped
    // by the next successful start.
    if (Refused("DmInitModule")) return nullptr;
    // A fresh instance drops the modes, callbacks and error of an earlier life.
    instance = Instance{};
    alive = true;
    return &instance;
}

DmBool DM_CALL DmDeInitModule(DmHandle H) {
    if (!Answer(H, "DmDeInitModule")) return 0;
    // Input still open is closed here, so its close callback runs even if DmClose was never
    // called. A refused call returns above and leaves the module alive.
    CloseInput();
    alive = false;
    return 1;
}

int32_t DM_CALL DmGetVersion(void) {
    Log("DmGetVersion");
    return 77;
}

// The text queries take no handle, so they also answer before DmInitModule.
DmBool DM_CALL DmGetName(char* Buffer, uint32_t* Size) { return TextQuery("DmGetName", "Scripted", Buffer, Size); }
DmBool DM_CALL DmGetExts(char* Buffer, uint32_t* Size) { return TextQuery("DmGetExts", "*.tst", Buffer, Size); }
DmBool DM_CALL DmGetAbout(char* Buffer, uint32_t* Size) {
    return TextQuery("DmGetAbout", "Scripted test module", Buffer, Size);
}

int32_t DM_CALL DmLastError(DmHandle H) {
    Log("DmLastError");
    if (!Valid(H)) return -1;
    const int32_t code = instance.lastError;
    // Reading clears the error: after a refusal with code 5 the first call returns 5 and the next
    // errNone. Refusals are not looked up here, since they would overwrite the error being read.
    instance.lastError = errNone;
    return code;
}

int32_t DM_CALL DmGetPlayerMode(DmHandle H) {
    Log("DmGetPlayerMode");
    if (!Valid(H)) return -1;
    const int32_t mode = instance.mode;
    // The end is reported once: after DmPlay the first query gives pmEnded and the next pmOpened.
    if (mode == pmEnded) instance.mode = pmOpened;
    return mode;
}

DmBool DM_CALL DmSetInputMode(DmHandle H, int32_t Mode) {
    if (!Answer(H, "DmSetInputMode", Args({Mode}))) return 0;
    // Stored only once the call is accepted, so a refused change leaves the earlier mode in force.
    instance.inputMode = Mode;
    return 1;
}

DmBool DM_CALL DmSetOutputMode(DmHandle H, int32_t Mode) {
    if (!Answer(H, "DmSetOutputMode", Args({Mode}))) return 0;
    instance.outputMode = Mode;
    return 1;
}

// The parameter hides the helper of the same name, hence ::Name.
DmBool DM_CALL DmSetInputName(DmHandle H, const char* Name) { return Answer(H, "DmSetInputName", ::Name(Name)); }
DmBool DM_CALL DmSetOutputName(DmHandle H, const char* Name) { return Answer(H, "DmSetOutputName", ::Name(Name)); }
DmBool DM_CALL DmSetOutputDev(DmHandle H, int32_t Device) { return Answer(H, "DmSetOutputDev", Args({Device})); }
DmBool DM_CALL DmSetDevNum(DmHandle H, int32_t Device) { return Answer(H, "DmSetDevNum", Args({Device})); }
DmBool DM_CALL DmSetBuffers(DmHandle H, int32_t Count, int32_t Size) {
    return Answer(H, "DmSetBuffers", Args({Count, Size}));
}
DmBool DM_CALL DmSetLimits(DmHandle H, uint32_t Start, uint32_t End) {
    // The limits are unsigned here, so a position of -1 is logged as 4294967295.
    return Answer(H, "DmSetLimits", Args({Start, End}));
}
DmBool DM_CALL DmSetPriority(DmHandle H, int32_t Priority) { return Answer(H, "DmSetPriority", Args({Priority})); }
DmBool DM_CALL DmSetWindow(DmHandle H, void* Window) { return Answer(H, "DmSetWindow", Hex(Window)); }

DmBool DM_CALL DmUseOutCB(DmHandle H, DmBoolArg Use) {
    if (!Answer(H, "DmUseOutCB", Args({Use}))) return 0;
    // Only the low byte counts: 256 is false and 257 true, while the log shows the whole argument.
    instance.useOutCB = (Use & 0xFF) != 0;
    return 1;
}

DmBool DM_CALL DmSetOutCB(DmHandle H, OutputDataCallback Data, OutputActionCallback Action, void* Context) {
    // Callbacks are logged only as set or null because their addresses vary between runs; the
    // context is written out so that a test can compare it with its own pointer.
    if (!Answer(H, "DmSetOutCB", SetOrNull(reinterpret_cast<void*>(Data)) + " " +
                                     SetOrNull(reinterpret_cast<void*>(Action)) + " " + Hex(Context)))
        return 0;
    instance.data = Data;
    instance.action = Action;
    instance.outContext = Context;
    return 1;
}

DmBool DM_CALL DmSetInCB(DmHandle H, InputOpenCallback Open, InputCloseCallback Close, InputGetSizeCallback GetSize,
                         InputSeekCallback Seek, InputReadCallback Read, void* Context) {
    std::string args;
    // The log keeps the order of the parameters: open, close, size, seek, read, then the context.
    for (void* p : {reinterpret_cast<void*>(Open), reinterpret_cast<void*>(Close), reinterpret_cast<void*>(GetSize),
                    reinterpret_cast<void*>(Seek), reinterpret_cast<void*>(Read)})
        args += SetOrNull(p) + " ";
    if (!Answer(H, "DmSetInCB", args + Hex(Context))) return 0;
    instance.open = Open;
    instance.close = Close;
    instance.getSize = GetSize;
    instance.seek = Seek;
    instance.read = Read;
    instance.inContext = Context;
    return 1;
}

DmBool DM_CALL DmSetExtras(DmHandle H, int32_t Extras) { return Answer(H, "DmSetExtras", Args({Extras})); }

DmBool DM_CALL DmOpen(DmHandle H) {
    if (!Answer(H, "DmOpen")) return 0;
    if (instance.inputMode == imCallback) {
        int32_t streamData = 0;
        DmBool canSetPos = 0;
        // A missing open callback counts as one that failed and is logged as 0 0 0.
        const DmBool opened = instance.open != nullptr ? instance.open(instance.inContext, &streamData, &canSetPos) : 0;
        Log("cb InputOpen " + Args({opened, streamData, canSetPos}));
        // Returns before the mode changes, so an input that failed to open from the closed state
        // gets no close callback later.
        if (!opened) {
            instance.lastError = errInput;
            return 0;
        }
        instance.streamData = streamData;
        int32_t size = 0;
        // Braced lists are evaluated from left to right, so the callback has filled size before it
        // is read as the second value. The seek and read lines in DmInitStream rely on the same
        // order.
        Log("cb InputGetSize " + Args({instance.getSize(instance.inContext, streamData, &size), size}));
    }
    instance.mode = pmOpened;
    return 1;
}

DmBool DM_CALL DmInitStream(DmHandle H) {
    if (!Answer(H, "DmInitStream")) return 0;
    if (instance.inputMode == imCallback) {
        int32_t pos = 0;
        Log("cb InputSeek " + Args({instance.seek(instance.inContext, instance.streamData, &pos, 1), pos}));
        unsigned char header[4] = {};
        int32_t got = 0;
        Log("cb InputRead " + Args({instance.read(instance.inContext, instance.streamData, header, 4, &got), got}));
    }
    instance.mode = pmReady;
    return 1;
}

DmBool DM_CALL DmPlay(DmHandle H) {
    if (!Answer(H, "DmPlay")) return 0;
    // Runs on the caller's thread, so all output callbacks have returned before DmPlay does.
    RunOutputCallbacks();
    std::vector<std::string> rest;
    // Set after the callbacks and without failing the call, so the caller learns of it only
    // through DmLastError.
    if (ScriptLine("playbackError", "", rest)) instance.lastError = static_cast<int32_t>(Number(rest, 0, 0));
    instance.mode = pmEnded;
    return 1;
}

DmBool DM_CALL DmPause(DmHandle H) { return Answer(H, "DmPause"); }
DmBool DM_CALL DmResume(DmHandle H) { return Answer(H, "DmResume"); }
DmBool DM_CALL DmStop(DmHandle H) { return Answer(H, "DmStop"); }

DmBool DM_CALL DmClose(DmHandle H) {
    if (!Answer(H, "DmClose")) return 0;
    CloseInput();
    return 1;
}

// Failure is -1 because 0 is a valid answer, as DmGetPos below shows.
int32_t DM_CALL DmGetSize(DmHandle H) { return Answer(H, "DmGetSize") ? 1000 : -1; }
int32_t DM_CALL DmGetPos(DmHandle H) { return Answer(H, "DmGetPos") ? 0 : -1; }
DmBool DM_CALL DmSetPos(DmHandle H, int32_t Position) { return Answer(H, "DmSetPos", Args({Position})); }
DmBool DM_CALL DmCanSetPos(DmHandle H) { return Answer(H, "DmCanSetPos"); }
DmBool DM_CALL DmCanPause(DmHandle H) { return Answer(H, "DmCanPause"); }
DmBool DM_CALL DmGetInfo1(DmHandle H, void* Record, uint32_t* Size) {
    (void)Record;
    (void)Size;
    return Answer(H, "DmGetInfo1");
}
DmBool DM_CALL DmGetInfo2(DmHandle H, void** Info) {
    if (!Answer(H, "DmGetInfo2")) return 0;
    *Info = nullptr;
    return 1;
}

DmBool DM_CALL DmCanSetVolume(DmHandle H, DmBool* LeftRight) {
    // The incoming flag is logged, so a test can see what the player put there before the call.
    Log("DmCanSetVolume " + Args({*LeftRight}));
    if (!Valid(H) || Refused("DmCanSetVolume")) return 0;
    std::vector<std::string> rest;
    // Without a script line the answer is false and the flag stays as the caller set it.
    if (!ScriptLine("canSetVolume", "", rest)) return 0;
    *LeftRight = static_cast<DmBool>(Number(rest, 1, 0));
    // Answer and flag are independent: "canSetVolume 0 1" writes 1 and still returns false.
    return static_cast<DmBool>(Number(rest, 0, 0));
}

DmBool DM_CALL DmGetVolume(DmHandle H, uint32_t* Volume) {
    if (!Answer(H, "DmGetVolume")) return 0;
    std::vector<std::string> rest;
    *Volume = ScriptLine("volume", "", rest) ? static_cast<uint32_t>(Number(rest, 0, 0)) : 0;
    return 1;
}

DmBool DM_CALL DmSetVolume(DmHandle H, uint32_t Volume) {
    char hex[16];
    // Padded to eight digits, so 0x8000 is logged as 0x00008000.
    std::snprintf(hex, sizeof hex, "0x%08" PRIx32, Volume);
    return Answer(H, "DmSetVolume", hex);
}

DmBool DM_CALL DmHasEQ(DmHandle H, DmBool* Has) {
    Log("DmHasEQ " + Args({*Has}));
    if (!Valid(H)) return 0;
    std::vector<std::string> rest;
    // Without a hasEQ line the caller's value stands and the call still succeeds. Refusals are not
    // looked up, so a refuse line for DmHasEQ has no effect.
    if (ScriptLine("hasEQ", "", rest)) *Has = static_cast<DmBool>(Number(rest, 0, 0));
    return 1;
}

DmBool DM_CALL DmUseEQ(DmHandle H, DmBoolArg Use) { return Answer(H, "DmUseEQ", Args({Use})); }

#ifndef SCRIPTED_WITHOUT_EQ
// Left out of the second build, so that looking up this export by name fails there.
DmBool DM_CALL DmEQ(DmHandle H, int32_t Band, int32_t Gain, int32_t Reserved) {
    return Answer(H, "DmEQ", Args({Band, Gain, Reserved}));
}
#endif

}  // extern "C"

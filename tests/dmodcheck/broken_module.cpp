// A decoder module that breaks one rule of the interface on purpose: it hands
// every call to the real wave module (REAL_MODULE) except the one its build
// breaks (BREAK_...). The checker must fail it, naming that rule.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "dmod.h"

namespace {

void* RealModule() {
    static void* const library = dlopen(REAL_MODULE, RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Fn>
Fn Real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RealModule(), name));
}

}  // namespace

#define FORWARD(Result, Name, Params, Args) \
    extern "C" DM_EXPORT_ATTR Result DM_CALL Name Params { return Real<Result(DM_CALL*) Params>(#Name) Args; }

FORWARD(DmBool, DmGetExts, (char* b, uint32_t* s), (b, s))
FORWARD(DmBool, DmGetAbout, (char* b, uint32_t* s), (b, s))
FORWARD(int32_t, DmGetVersion, (void), ())
FORWARD(int32_t, DmLastError, (DmHandle h), (h))
FORWARD(DmBool, DmSetInputMode, (DmHandle h, int32_t m), (h, m))
FORWARD(DmBool, DmSetInputName, (DmHandle h, const char* n), (h, n))
FORWARD(DmBool, DmSetOutputMode, (DmHandle h, int32_t m), (h, m))
FORWARD(DmBool, DmSetOutputName, (DmHandle h, const char* n), (h, n))
FORWARD(DmBool, DmSetOutputDev, (DmHandle h, int32_t d), (h, d))
FORWARD(DmBool, DmSetDevNum, (DmHandle h, int32_t d), (h, d))
FORWARD(DmBool, DmSetBuffers, (DmHandle h, int32_t c, int32_t s), (h, c, s))
FORWARD(DmBool, DmSetLimits, (DmHandle h, uint32_t s, uint32_t e), (h, s, e))
FORWARD(DmBool, DmSetPriority, (DmHandle h, int32_t p), (h, p))
FORWARD(DmBool, DmSetWindow, (DmHandle h, void* w), (h, w))
FORWARD(DmBool, DmUseOutCB, (DmHandle h, DmBoolArg u), (h, u))
FORWARD(DmBool, DmSetOutCB, (DmHandle h, OutputDataCallback d, OutputActionCallback a, void* c), (h, d, a, c))
FORWARD(DmBool, DmSetInCB,
        (DmHandle h, InputOpenCallback o, InputCloseCallback c, InputGetSizeCallback g, InputSeekCallback s,
         InputReadCallback r, void* x),
        (h, o, c, g, s, r, x))
FORWARD(DmBool, DmOpen, (DmHandle h), (h))
FORWARD(DmBool, DmInitStream, (DmHandle h), (h))
FORWARD(DmBool, DmPlay, (DmHandle h), (h))
FORWARD(DmBool, DmPause, (DmHandle h), (h))
FORWARD(DmBool, DmResume, (DmHandle h), (h))
FORWARD(DmBool, DmClose, (DmHandle h), (h))
FORWARD(int32_t, DmGetPos, (DmHandle h), (h))
FORWARD(DmBool, DmSetPos, (DmHandle h, int32_t p), (h, p))
FORWARD(DmBool, DmCanSetPos, (DmHandle h), (h))
FORWARD(DmBool, DmGetInfo1, (DmHandle h, void* r, uint32_t* s), (h, r, s))
FORWARD(DmBool, DmGetInfo2, (DmHandle h, void** i), (h, i))
FORWARD(DmBool, DmCanSetVolume, (DmHandle h, DmBool* lr), (h, lr))
FORWARD(DmBool, DmGetVolume, (DmHandle h, uint32_t* v), (h, v))
FORWARD(DmBool, DmSetVolume, (DmHandle h, uint32_t v), (h, v))
FORWARD(DmBool, DmHasEQ, (DmHandle h, DmBool* has), (h, has))
FORWARD(DmBool, DmUseEQ, (DmHandle h, DmBoolArg u), (h, u))
FORWARD(DmBool, DmEQ, (DmHandle h, int32_t a, int32_t b, int32_t c), (h, a, b, c))

#ifndef BREAK_MISSING_EXPORT
FORWARD(DmBool, DmSetExtras, (DmHandle h, int32_t e), (h, e))
#endif

#ifdef BREAK_BAD_HANDLE
// Answers any handle.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmCanPause(DmHandle) { return 1; }
#else
FORWARD(DmBool, DmCanPause, (DmHandle h), (h))
#endif

#ifdef BREAK_CRASH
// Reads through a null handle.
extern "C" DM_EXPORT_ATTR int32_t DM_CALL DmGetSize(DmHandle h) {
    if (h == nullptr) raise(SIGSEGV);
    return Real<DmHandleIntFn>("DmGetSize")(h);
}
#else
FORWARD(int32_t, DmGetSize, (DmHandle h), (h))
#endif

#ifdef BREAK_SIZE_QUERY
// Fills a buffer one byte short with the name, without its zero.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetName(char* buffer, uint32_t* size) {
    static const char kName[] = "Wave Audio";
    const uint32_t length = sizeof kName - 1;
    if (buffer != nullptr && *size == length) std::memcpy(buffer, kName, length);
    return Real<DmTextFn>("DmGetName")(buffer, size);
}
#else
FORWARD(DmBool, DmGetName, (char* b, uint32_t* s), (b, s))
#endif

#ifdef BREAK_HANG
// Never comes back when it has a playback to stop.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmStop(DmHandle h) {
    const int32_t mode = Real<DmHandleIntFn>("DmGetPlayerMode")(h);
    while (mode == pmPlaying || mode == pmPaused) pause();
    return Real<DmHandleFn>("DmStop")(h);
}
#else
FORWARD(DmBool, DmStop, (DmHandle h), (h))
#endif

#ifdef BREAK_ENDED_TWICE
// Reports pmEnded on two reads.
extern "C" DM_EXPORT_ATTR int32_t DM_CALL DmGetPlayerMode(DmHandle h) {
    static bool endedBefore = false;
    const int32_t mode = Real<DmHandleIntFn>("DmGetPlayerMode")(h);
    if (mode == pmEnded) endedBefore = true;
    if (mode == pmOpened && endedBefore) {
        endedBefore = false;
        return pmEnded;
    }
    return mode;
}
#else
FORWARD(int32_t, DmGetPlayerMode, (DmHandle h), (h))
#endif

#ifdef BREAK_ONE_INSTANCE
// One instance for the whole library: a second DmInitModule hands out the
// live one again.
namespace {
DmHandle g_instance = nullptr;
int g_users = 0;
}  // namespace

extern "C" DM_EXPORT_ATTR DmHandle DM_CALL DmInitModule(void) {
    if (g_instance == nullptr) g_instance = Real<DmInitModuleFn>("DmInitModule")();
    if (g_instance != nullptr) ++g_users;
    return g_instance;
}

extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmDeInitModule(DmHandle h) {
    if (h != nullptr && h == g_instance && --g_users > 0) return 1;
    if (h == g_instance) g_instance = nullptr;
    return Real<DmHandleFn>("DmDeInitModule")(h);
}
#else
FORWARD(DmHandle, DmInitModule, (void), ())
FORWARD(DmBool, DmDeInitModule, (DmHandle h), (h))
#endif

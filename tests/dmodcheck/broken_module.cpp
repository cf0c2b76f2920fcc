// A decoder module that breaks one rule of the interface on purpose: it hands
// every call to the real wave module (REAL_MODULE) except the one its build
// breaks (BREAK_...). The checker must fail it, naming that rule.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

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

#ifdef BREAK_ONE_THREAD
// Written for one caller thread: a call while another call of the library is
// in progress (from another thread) is refused.
namespace {
std::atomic<int> g_callsInProgress{0};
struct CallGuard {
    const bool busy = g_callsInProgress.fetch_add(1) > 0;
    ~CallGuard() { g_callsInProgress.fetch_sub(1); }
};
}  // namespace
#define FORWARD(Result, Name, Params, Args)                        \
    extern "C" DM_EXPORT_ATTR Result DM_CALL Name Params {         \
        const CallGuard guard;                                     \
        if (guard.busy) return Result{};                           \
        return Real<Result(DM_CALL*) Params>(#Name) Args;          \
    }
#else
#define FORWARD(Result, Name, Params, Args) \
    extern "C" DM_EXPORT_ATTR Result DM_CALL Name Params { return Real<Result(DM_CALL*) Params>(#Name) Args; }
#endif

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
FORWARD(DmBool, DmSetPriority, (DmHandle h, int32_t p), (h, p))
FORWARD(DmBool, DmSetOutCB, (DmHandle h, OutputDataCallback d, OutputActionCallback a, void* c), (h, d, a, c))
FORWARD(DmBool, DmOpen, (DmHandle h), (h))
FORWARD(DmBool, DmInitStream, (DmHandle h), (h))
FORWARD(DmBool, DmPause, (DmHandle h), (h))
FORWARD(DmBool, DmResume, (DmHandle h), (h))
FORWARD(DmBool, DmClose, (DmHandle h), (h))
FORWARD(int32_t, DmGetPos, (DmHandle h), (h))
FORWARD(DmBool, DmSetPos, (DmHandle h, int32_t p), (h, p))
FORWARD(DmBool, DmCanSetPos, (DmHandle h), (h))
FORWARD(DmBool, DmGetInfo1, (DmHandle h, void* r, uint32_t* s), (h, r, s))
FORWARD(DmBool, DmCanSetVolume, (DmHandle h, DmBool* lr), (h, lr))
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
#elif defined(BREAK_THREAD_LEFT)
// Starts a worker with its first instance and never ends it. The library
// stays mapped after the host unloads it, so that the worker (woken by any
// signal the host handles) runs on instead of crashing the host.
extern "C" DM_EXPORT_ATTR DmHandle DM_CALL DmInitModule(void) {
    static const bool started = [] {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&DmInitModule), &self) != 0 && self.dli_fname != nullptr) {
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NODELETE);
        }
        std::thread worker([] {
            pthread_setname_np(pthread_self(), "leftover");
            for (;;) pause();
        });
        worker.detach();
        return true;
    }();
    (void)started;
    return Real<DmInitModuleFn>("DmInitModule")();
}
FORWARD(DmBool, DmDeInitModule, (DmHandle h), (h))
#else
FORWARD(DmHandle, DmInitModule, (void), ())
FORWARD(DmBool, DmDeInitModule, (DmHandle h), (h))
#endif

#ifdef BREAK_WINDOW
// Takes the window for its own record and crashes playing with a real one.
namespace {
std::atomic<bool> g_window{false};
}  // namespace

extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmSetWindow(DmHandle h, void* w) {
    const DmBool ok = Real<DmSetWindowFn>("DmSetWindow")(h, w);
    if (ok) g_window = w != nullptr;
    return ok;
}

extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmPlay(DmHandle h) {
    if (g_window) raise(SIGSEGV);
    return Real<DmHandleFn>("DmPlay")(h);
}
#else
FORWARD(DmBool, DmSetWindow, (DmHandle h, void* w), (h, w))
FORWARD(DmBool, DmPlay, (DmHandle h), (h))
#endif

#ifdef BREAK_LIMITS
// Answers as the real module would, but keeps no limits.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmSetLimits(DmHandle h, uint32_t, uint32_t) {
    return Real<DmSetLimitsFn>("DmSetLimits")(h, 0, 0);
}
#else
FORWARD(DmBool, DmSetLimits, (DmHandle h, uint32_t s, uint32_t e), (h, s, e))
#endif

#ifdef BREAK_USE_OUT_CB
// Answers as the real module would, but never taps the output.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmUseOutCB(DmHandle h, DmBoolArg) {
    return Real<DmSetIntFn>("DmUseOutCB")(h, 0);
}
#else
FORWARD(DmBool, DmUseOutCB, (DmHandle h, DmBoolArg u), (h, u))
#endif

#ifdef BREAK_STREAM_DATA
// Hands the input callbacks after the open one a StreamData of its own.
namespace {
InputCloseCallback g_close;
InputGetSizeCallback g_size;
InputSeekCallback g_seek;
InputReadCallback g_read;
constexpr int32_t kOwnStreamData = 1;

DmBool DM_CALL CloseWrong(void* x, int32_t) { return g_close(x, kOwnStreamData); }
DmBool DM_CALL SizeWrong(void* x, int32_t, int32_t* size) { return g_size(x, kOwnStreamData, size); }
DmBool DM_CALL SeekWrong(void* x, int32_t, int32_t* at, int32_t mode) { return g_seek(x, kOwnStreamData, at, mode); }
DmBool DM_CALL ReadWrong(void* x, int32_t, void* b, int32_t n, int32_t* got) {
    return g_read(x, kOwnStreamData, b, n, got);
}
}  // namespace

extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmSetInCB(DmHandle h, InputOpenCallback o, InputCloseCallback c,
                                                   InputGetSizeCallback g, InputSeekCallback s, InputReadCallback r,
                                                   void* x) {
    g_close = c, g_size = g, g_seek = s, g_read = r;
    return Real<DmSetInCBFn>("DmSetInCB")(h, o, c ? CloseWrong : nullptr, g ? SizeWrong : nullptr,
                                          s ? SeekWrong : nullptr, r ? ReadWrong : nullptr, x);
}
#else
FORWARD(DmBool, DmSetInCB,
        (DmHandle h, InputOpenCallback o, InputCloseCallback c, InputGetSizeCallback g, InputSeekCallback s,
         InputReadCallback r, void* x),
        (h, o, c, g, s, r, x))
#endif

#ifdef BREAK_VOLUME
// Always answers full volume, whatever was set.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetVolume(DmHandle h, uint32_t* v) {
    const DmBool ok = Real<DmGetVolumeFn>("DmGetVolume")(h, v);
    if (ok) *v = 0xFFFFFFFFu;
    return ok;
}
#else
FORWARD(DmBool, DmGetVolume, (DmHandle h, uint32_t* v), (h, v))
#endif

#if defined(BREAK_INFO2_OVERRUN)
// Stores its pointer and clears the word after it too.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetInfo2(DmHandle h, void** i) {
    const DmBool ok = Real<DmGetInfo2Fn>("DmGetInfo2")(h, i);
    if (ok) i[1] = nullptr;
    return ok;
}
#elif defined(BREAK_INFO2_SHORT)
// Hands back a block of 7 x 64 bytes, the last bytes of a page that has no
// readable page after it.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetInfo2(DmHandle h, void** i) {
    static char* const pages = static_cast<char*>(
        mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    static const bool guarded = mprotect(pages + 4096, 4096, PROT_NONE) == 0;
    const DmBool ok = Real<DmGetInfo2Fn>("DmGetInfo2")(h, i);
    if (ok && guarded) *i = pages + 4096 - 7 * 64;
    return ok;
}
#else
FORWARD(DmBool, DmGetInfo2, (DmHandle h, void** i), (h, i))
#endif

#if defined(BREAK_NAME_BYTES)
// A name with a control character and a byte that is no UTF-8.
extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetName(char* buffer, uint32_t* size) {
    static const char kName[] = "Wave\x01" "Audio\xFF";
    const uint32_t length = sizeof kName - 1;
    const bool fits = buffer != nullptr && *size >= length + 1;
    if (fits) std::memcpy(buffer, kName, length + 1);
    *size = length;
    return fits;
}
#elif !defined(BREAK_SIZE_QUERY)
FORWARD(DmBool, DmGetName, (char* b, uint32_t* s), (b, s))
#endif

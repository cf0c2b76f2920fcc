// The 42 exports of a module, bound by name as a host binds them. Every call
// through them is announced to the call watch first, so that a call that does
// not come back can be named.
#pragma once

#include <string>
#include <vector>

#include "call_watch.h"
#include "dmod.h"
#include "dynlib.h"

namespace dmodcheck {

template <typename Fn>
struct Export;

template <typename Result, typename... Args>
struct Export<Result(DM_CALL*)(Args...)> {
    using Fn = Result(DM_CALL*)(Args...);
    const char* name;
    Fn fn = nullptr;

    Result operator()(Args... args) const {
        CallWatch::EnterCall(name);
        const Result result = fn(args...);
        CallWatch::LeaveCall();
        return result;
    }
};

// X(type, name) for each export, in the header's order.
// clang-format off
#define DMODCHECK_EXPORTS(X)                                                                              \
    X(DmInitModuleFn, DmInitModule) X(DmHandleFn, DmDeInitModule) X(DmVersionFn, DmGetVersion)              \
    X(DmTextFn, DmGetName) X(DmTextFn, DmGetExts) X(DmTextFn, DmGetAbout) X(DmHandleIntFn, DmLastError)     \
    X(DmHandleIntFn, DmGetPlayerMode) X(DmSetIntFn, DmSetInputMode) X(DmSetTextFn, DmSetInputName)          \
    X(DmSetIntFn, DmSetOutputMode) X(DmSetTextFn, DmSetOutputName) X(DmSetIntFn, DmSetOutputDev)            \
    X(DmSetIntFn, DmSetDevNum) X(DmSetBuffersFn, DmSetBuffers) X(DmSetLimitsFn, DmSetLimits)                \
    X(DmSetIntFn, DmSetPriority) X(DmSetWindowFn, DmSetWindow) X(DmSetIntFn, DmUseOutCB)                    \
    X(DmSetOutCBFn, DmSetOutCB) X(DmSetInCBFn, DmSetInCB) X(DmSetIntFn, DmSetExtras) X(DmHandleFn, DmOpen)  \
    X(DmHandleFn, DmInitStream) X(DmHandleFn, DmPlay) X(DmHandleFn, DmPause) X(DmHandleFn, DmResume)        \
    X(DmHandleFn, DmStop) X(DmHandleFn, DmClose) X(DmHandleIntFn, DmGetSize) X(DmHandleIntFn, DmGetPos)     \
    X(DmSetIntFn, DmSetPos) X(DmHandleFn, DmCanSetPos) X(DmHandleFn, DmCanPause)                            \
    X(DmGetInfo1Fn, DmGetInfo1) X(DmGetInfo2Fn, DmGetInfo2) X(DmBoolOutFn, DmCanSetVolume)                  \
    X(DmGetVolumeFn, DmGetVolume) X(DmSetVolumeFn, DmSetVolume) X(DmBoolOutFn, DmHasEQ)                     \
    X(DmSetIntFn, DmUseEQ) X(DmEQFn, DmEQ)
// clang-format on

struct ModuleExports {
#define DMODCHECK_FIELD(type, name) Export<type> name{#name};
    DMODCHECK_EXPORTS(DMODCHECK_FIELD)
#undef DMODCHECK_FIELD

    // Binds every export of library; the names it does not export.
    std::vector<std::string> Bind(const platform::DynamicLibrary& library);
};

#define DMODCHECK_COUNT(type, name) +1
inline constexpr int kExportCount = 0 DMODCHECK_EXPORTS(DMODCHECK_COUNT);
#undef DMODCHECK_COUNT
static_assert(kExportCount == 42, "the interface has 42 exports");

}  // namespace dmodcheck

// The 41 module exports the player binds by name (every one but
// DmSetExtras), in the order the player declares them.
#pragma once

#include "dmod.h"
#include "dynlib.h"

namespace player {

struct ModuleEntryPoints {
    DmInitModuleFn DmInitModule = nullptr;
    DmHandleFn DmDeInitModule = nullptr;
    DmHandleFn DmOpen = nullptr;
    DmHandleFn DmClose = nullptr;
    DmHandleFn DmInitStream = nullptr;
    DmHandleFn DmPlay = nullptr;
    DmHandleFn DmPause = nullptr;
    DmHandleFn DmResume = nullptr;
    DmHandleFn DmStop = nullptr;
    DmHandleIntFn DmGetPos = nullptr;
    DmSetIntFn DmSetPos = nullptr;
    DmTextFn DmGetAbout = nullptr;
    DmTextFn DmGetName = nullptr;
    DmVersionFn DmGetVersion = nullptr;
    DmSetIntFn DmSetInputMode = nullptr;
    DmSetIntFn DmSetOutputMode = nullptr;
    DmSetTextFn DmSetInputName = nullptr;
    DmSetTextFn DmSetOutputName = nullptr;
    DmSetIntFn DmSetOutputDev = nullptr;
    DmHandleIntFn DmGetPlayerMode = nullptr;
    DmHandleIntFn DmGetSize = nullptr;
    DmHandleIntFn DmLastError = nullptr;
    DmSetBuffersFn DmSetBuffers = nullptr;
    DmSetIntFn DmSetPriority = nullptr;
    DmSetLimitsFn DmSetLimits = nullptr;
    DmSetOutCBFn DmSetOutCB = nullptr;
    DmTextFn DmGetExts = nullptr;
    DmGetInfo1Fn DmGetInfo1 = nullptr;
    DmGetInfo2Fn DmGetInfo2 = nullptr;
    DmGetVolumeFn DmGetVolume = nullptr;
    DmSetVolumeFn DmSetVolume = nullptr;
    DmBoolOutFn DmCanSetVolume = nullptr;
    DmSetIntFn DmSetDevNum = nullptr;
    DmSetInCBFn DmSetInCB = nullptr;
    DmHandleFn DmCanSetPos = nullptr;
    DmHandleFn DmCanPause = nullptr;
    DmSetWindowFn DmSetWindow = nullptr;
    DmSetIntFn DmUseOutCB = nullptr;
    DmBoolOutFn DmHasEQ = nullptr;
    DmSetIntFn DmUseEQ = nullptr;
    DmEQFn DmEQ = nullptr;
};

// Looks the names up in the player's fixed order and stops at the first the
// library does not export. Returns that name, or null when all are bound.
const char* BindModuleEntryPoints(const platform::DynamicLibrary& library, ModuleEntryPoints& entryPoints);

}  // namespace player

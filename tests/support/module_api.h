// A decoder module loaded as a host loads it: dlopen by path, every export
// bound by name.
#pragma once

#include <string>

#include "dmod.h"
#include "dynlib.h"

namespace testing_support {

// Full path of a built module or program in the build's output folder.
std::string BinPath(const std::string& file);
// Full path of a module built only for the tests. They live apart from the
// shipped modules, so that a program scanning its own folder never meets them.
std::string TestModulePath(const std::string& file);

struct ModuleApi {
    platform::DynamicLibrary library;

    DmInitModuleFn InitModule = nullptr;
    DmHandleFn DeInitModule = nullptr;
    DmVersionFn GetVersion = nullptr;
    DmTextFn GetName = nullptr, GetExts = nullptr, GetAbout = nullptr;
    DmHandleIntFn LastError = nullptr, GetPlayerMode = nullptr, GetSize = nullptr, GetPos = nullptr;
    DmSetIntFn SetInputMode = nullptr, SetOutputMode = nullptr, SetOutputDev = nullptr, SetDevNum = nullptr,
               SetPriority = nullptr, UseOutCB = nullptr, SetExtras = nullptr, SetPos = nullptr, UseEQ = nullptr;
    DmSetTextFn SetInputName = nullptr, SetOutputName = nullptr;
    DmSetBuffersFn SetBuffers = nullptr;
    DmSetLimitsFn SetLimits = nullptr;
    DmSetWindowFn SetWindow = nullptr;
    DmSetOutCBFn SetOutCB = nullptr;
    DmSetInCBFn SetInCB = nullptr;
    DmHandleFn Open = nullptr, InitStream = nullptr, Play = nullptr, Pause = nullptr, Resume = nullptr,
               Stop = nullptr, Close = nullptr, CanSetPos = nullptr, CanPause = nullptr;
    DmGetInfo1Fn GetInfo1 = nullptr;
    DmGetInfo2Fn GetInfo2 = nullptr;
    DmBoolOutFn CanSetVolume = nullptr, HasEQ = nullptr;
    DmGetVolumeFn GetVolume = nullptr;
    DmSetVolumeFn SetVolume = nullptr;
    DmEQFn EQ = nullptr;

    // Loads path and binds all 42 exports; fails the current test on a miss.
    void Load(const std::string& path);
};

}  // namespace testing_support

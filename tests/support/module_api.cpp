/*
 * Builds paths into the two module folders and fills a ModuleApi from a library, one function
 * pointer per export. Load opens the library first and then looks up each slot's export by name,
 * so the slots are usable only after it has succeeded.
 */
#include "module_api.h"

#include <gtest/gtest.h>

namespace testing_support {

std::string BinPath(const std::string& file) { return std::string(DMOD_BIN_DIR) + "/" + file; }
std::string TestModulePath(const std::string& file) { return std::string(DMOD_TEST_MODULE_DIR) + "/" + file; }

namespace {

// Fn is deduced from the slot, so each symbol is cast to the type the struct declares. The
// compiler cannot check that type against the export: slot and name must be paired correctly by
// hand.
template <typename Fn>
void Bind(const platform::DynamicLibrary& lib, Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(lib.Symbol(name));
    // The assertion returns from Bind alone, so Load carries on and one run reports every missing
    // export.
    ASSERT_NE(slot, nullptr) << "missing export " << name;
}

}  // namespace

void ModuleApi::Load(const std::string& path) {
    // A failed load returns here, before any lookup, and leaves all slots as they were.
    ASSERT_TRUE(library.Load(path)) << library.error();
    const auto& l = library;
    Bind(l, InitModule, "DmInitModule");
    Bind(l, DeInitModule, "DmDeInitModule");
    Bind(l, GetVersion, "DmGetVersion");
    Bind(l, GetName, "DmGetName");
    Bind(l, GetExts, "DmGetExts");
    Bind(l, GetAbout, "DmGetAbout");
    Bind(l, LastError, "DmLastError");
    Bind(l, GetPlayerMode, "DmGetPlayerMode");
    Bind(l, GetSize, "DmGetSize");
    Bind(l, GetPos, "DmGetPos");
    Bind(l, SetInputMode, "DmSetInputMode");
    Bind(l, SetOutputMode, "DmSetOutputMode");
    Bind(l, SetOutputDev, "DmSetOutputDev");
    Bind(l, SetDevNum, "DmSetDevNum");
    Bind(l, SetPriority, "DmSetPriority");
    Bind(l, UseOutCB, "DmUseOutCB");
    Bind(l, SetExtras, "DmSetExtras");
    Bind(l, SetPos, "DmSetPos");
    Bind(l, UseEQ, "DmUseEQ");
    Bind(l, SetInputName, "DmSetInputName");
    Bind(l, SetOutputName, "DmSetOutputName");
    Bind(l, SetBuffers, "DmSetBuffers");
    Bind(l, SetLimits, "DmSetLimits");
    Bind(l, SetWindow, "DmSetWindow");
    Bind(l, SetOutCB, "DmSetOutCB");
    Bind(l, SetInCB, "DmSetInCB");
    Bind(l, Open, "DmOpen");
    Bind(l, InitStream, "DmInitStream");
    Bind(l, Play, "DmPlay");
    Bind(l, Pause, "DmPause");
    Bind(l, Resume, "DmResume");
    Bind(l, Stop, "DmStop");
    Bind(l, Close, "DmClose");
    Bind(l, CanSetPos, "DmCanSetPos");
    Bind(l, CanPause, "DmCanPause");
    Bind(l, GetInfo1, "DmGetInfo1");
    Bind(l, GetInfo2, "DmGetInfo2");
    Bind(l, CanSetVolume, "DmCanSetVolume");
    Bind(l, HasEQ, "DmHasEQ");
    Bind(l, GetVolume, "DmGetVolume");
    Bind(l, SetVolume, "DmSetVolume");
    Bind(l, EQ, "DmEQ");
}

}  // namespace testing_support

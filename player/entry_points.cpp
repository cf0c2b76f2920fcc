/*
 * Fills a table of function pointers from a loaded library by looking up one export name after
 * another. The first name not found ends the search in effect, and that name is the result. The
 * pointers can be called only while the library stays loaded.
 */
#include "entry_points.h"

#include <type_traits>

namespace player {

const char* BindModuleEntryPoints(const platform::DynamicLibrary& library, ModuleEntryPoints& e) {
    const char* missing = nullptr;
    // Generic over the slot, because the entry points have different function types; each symbol
    // is cast to the type of the field it goes into.
    auto bind = [&](auto& slot, const char* name) {
        // After a failure the remaining calls do nothing, so later slots keep their old values
        // while earlier ones stay bound. The table is complete only when the result is null.
        if (missing != nullptr) return;
        // decltype(slot) is a reference type, so the reference must be removed to get the pointer
        // type to cast to.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.Symbol(name));
        if (slot == nullptr) missing = name;
    };
    // The lookup order differs from the declaration order; a library is
    // rejected at the first name of this list that it lacks, DmEQ included
    // although nothing calls it.
    bind(e.DmInitModule, "DmInitModule");
    bind(e.DmDeInitModule, "DmDeInitModule");
    bind(e.DmOpen, "DmOpen");
    bind(e.DmClose, "DmClose");
    bind(e.DmPlay, "DmPlay");
    bind(e.DmCanPause, "DmCanPause");
    bind(e.DmPause, "DmPause");
    bind(e.DmResume, "DmResume");
    bind(e.DmStop, "DmStop");
    bind(e.DmCanSetPos, "DmCanSetPos");
    bind(e.DmGetPos, "DmGetPos");
    bind(e.DmSetPos, "DmSetPos");
    bind(e.DmGetAbout, "DmGetAbout");
    bind(e.DmGetName, "DmGetName");
    bind(e.DmGetSize, "DmGetSize");
    bind(e.DmSetInputMode, "DmSetInputMode");
    bind(e.DmSetOutputMode, "DmSetOutputMode");
    bind(e.DmSetInputName, "DmSetInputName");
    bind(e.DmSetOutputName, "DmSetOutputName");
    bind(e.DmSetOutputDev, "DmSetOutputDev");
    bind(e.DmGetPlayerMode, "DmGetPlayerMode");
    bind(e.DmLastError, "DmLastError");
    bind(e.DmGetVersion, "DmGetVersion");
    bind(e.DmSetBuffers, "DmSetBuffers");
    bind(e.DmSetPriority, "DmSetPriority");
    bind(e.DmSetLimits, "DmSetLimits");
    bind(e.DmSetOutCB, "DmSetOutCB");
    bind(e.DmGetVolume, "DmGetVolume");
    bind(e.DmSetVolume, "DmSetVolume");
    bind(e.DmCanSetVolume, "DmCanSetVolume");
    bind(e.DmGetExts, "DmGetExts");
    bind(e.DmGetInfo1, "DmGetInfo1");
    bind(e.DmGetInfo2, "DmGetInfo2");
    bind(e.DmInitStream, "DmInitStream");
    bind(e.DmSetDevNum, "DmSetDevNum");
    bind(e.DmSetInCB, "DmSetInCB");
    bind(e.DmSetWindow, "DmSetWindow");
    bind(e.DmUseOutCB, "DmUseOutCB");
    bind(e.DmUseEQ, "DmUseEQ");
    bind(e.DmHasEQ, "DmHasEQ");
    bind(e.DmEQ, "DmEQ");
    return missing;
}

}  // namespace player

// Identity and factory of the Windows Media Audio module library: .wma files
// through the reader library (libwmareader) to the sound device, a WAV file
// or the caller's callbacks.
#include <new>

#include "asf_module.h"
#include "module_identity.h"

namespace dmkit {

namespace {

// The exports this module answers without looking at the handle: only file
// input, no thread priority of its own, no equalizer.
const HandleFreeExports kHandleFree{
    [](std::int32_t mode) { return HandleFreeAnswer{mode == imFile, mode == imFile ? errNone : errNotImplemented}; },
    [](std::int32_t) { return HandleFreeAnswer{false, errNotImplemented}; },
    [](DmBool* has) {
        if (has != nullptr) *has = 0;
        return HandleFreeAnswer{true, errNone};
    },
    [](DmBoolArg) { return HandleFreeAnswer{false, errNotImplemented}; },
    [](std::int32_t, std::int32_t, std::int32_t) { return HandleFreeAnswer{false, errNotImplemented}; },
};

}  // namespace

const ModuleIdentity& ThisModuleIdentity() {
    static const ModuleIdentity identity{
        "Windows Media Audio",
        "*.wma",
        "Windows Media Audio decoder interface module, Copyright 1998-99 The dmod project",
        210,
        &kHandleFree,
    };
    return identity;
}

Module* CreateModule() { return new (std::nothrow) asfdec::AsfModule(); }

}  // namespace dmkit

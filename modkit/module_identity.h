// What each module library defines for the shared exports: its identity and
// its instance factory.
#pragma once

#include <cstdint>
#include <string_view>

#include "dmod.h"

namespace dmkit {

class Module;

// The answer of an export that a module gives without looking at the handle:
// its result, and an error code that lands on the instance when the handle
// is a valid one (errNone: none).
struct HandleFreeAnswer {
    bool result;
    std::int32_t error;
};

// Exports a module answers whatever handle it is given, from their
// arguments alone; null entries keep the handle check and the instance's answer.
struct HandleFreeExports {
    HandleFreeAnswer (*SetInputMode)(std::int32_t mode) = nullptr;
    HandleFreeAnswer (*SetPriority)(std::int32_t priority) = nullptr;
    HandleFreeAnswer (*HasEQ)(DmBool* has) = nullptr;
    HandleFreeAnswer (*UseEQ)(DmBoolArg use) = nullptr;
    HandleFreeAnswer (*EQ)(std::int32_t band, std::int32_t gain, std::int32_t reserved) = nullptr;
};

struct ModuleIdentity {
    std::string_view name;
    std::string_view extensions;
    std::string_view about;
    std::int32_t version;
    const HandleFreeExports* handleFree = nullptr;
};

// Defined once by each module library.
const ModuleIdentity& ThisModuleIdentity();
Module* CreateModule();  // null when the instance cannot be created

}  // namespace dmkit

// What each module library defines for the shared exports: its identity and
// its instance factory.
#pragma once

#include <cstdint>
#include <string_view>

namespace dmkit {

class Module;

struct ModuleIdentity {
    std::string_view name;
    std::string_view extensions;
    std::string_view about;
    std::int32_t version;
};

// Defined once by each module library.
const ModuleIdentity& ThisModuleIdentity();
Module* CreateModule();  // null when the instance cannot be created

}  // namespace dmkit

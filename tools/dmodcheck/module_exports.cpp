/*
 * Looks up each export of the table by its name, casts the address to that export's function type
 * and gathers the names not found.
 */
#include "module_exports.h"

namespace dmodcheck {

std::vector<std::string> ModuleExports::Bind(const platform::DynamicLibrary& library) {
    std::vector<std::string> missing;
    auto bind = [&](auto& slot) {
        slot.fn = reinterpret_cast<decltype(slot.fn)>(library.Symbol(slot.name));
        if (slot.fn == nullptr) missing.push_back(slot.name);
    };
#define DMODCHECK_BIND(type, name) bind(name);
    DMODCHECK_EXPORTS(DMODCHECK_BIND)
#undef DMODCHECK_BIND
    return missing;
}

}  // namespace dmodcheck

/*
 * Asks a module for two live instances to see whether they differ, and remembers the answer for
 * its path as a mutex or a null pointer. Turn locks that mutex and returns the held lock, so the
 * caller keeps its turn until it releases or destroys the lock.
 */
#include "module_instances.h"

#include "dmod.h"
#include "dynlib.h"

namespace converter {

bool HasSingleInstance(const std::string& module) {
    platform::DynamicLibrary library;
    if (!library.Load(module)) return false;
    const auto init = reinterpret_cast<DmInitModuleFn>(library.Symbol("DmInitModule"));
    const auto deinit = reinterpret_cast<DmHandleFn>(library.Symbol("DmDeInitModule"));
    if (init == nullptr || deinit == nullptr) return false;
    const DmHandle first = init();
    if (first == nullptr) return false;
    const DmHandle second = init();
    // A shared instance is de-initialised once only.
    if (second != nullptr && second != first) deinit(second);
    deinit(first);
    return second == nullptr || second == first;
}

std::unique_lock<std::mutex> ModuleInstances::Turn(const std::string& module) {
    std::mutex* moduleLock = nullptr;
    {
        std::lock_guard guard(lock_);
        auto known = singleInstance_.find(module);
        if (known == singleInstance_.end()) {
            // Under the lock: no conversion uses the module while it is tried.
            auto single = HasSingleInstance(module) ? std::make_unique<std::mutex>() : nullptr;
            known = singleInstance_.emplace(module, std::move(single)).first;
        }
        moduleLock = known->second.get();
    }
    // lock_ is already released here, so waiting for one busy module does not hold up calls for
    // others. The pointer stays valid because entries are not erased.
    return moduleLock != nullptr ? std::unique_lock<std::mutex>(*moduleLock) : std::unique_lock<std::mutex>();
}

}  // namespace converter

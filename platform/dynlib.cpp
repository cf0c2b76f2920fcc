#include "dynlib.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace platform {

namespace {

// The dynamic loader serializes loads and unloads with a lock of its own,
// which ThreadSanitizer does not see: it takes the loader's bookkeeping in
// two threads that unload modules at once for a race. Taking a lock of ours
// around the same calls states that order where it can be seen. Recursive,
// in case a library's constructor or destructor loads another through here.
std::recursive_mutex& LoaderLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& path) {
    Release();
    // A name without a slash would make dlopen search the library path;
    // the caller means a file, so anchor it in the working directory.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    std::lock_guard lock(LoaderLock());
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = ::dlerror();
        error_ = message != nullptr ? message : "cannot load " + path;
        return false;
    }
    error_.clear();
    return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Release() {
    if (handle_ != nullptr) {
        std::lock_guard lock(LoaderLock());
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace platform

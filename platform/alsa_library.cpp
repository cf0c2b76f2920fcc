#include "alsa_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <type_traits>

namespace platform {

bool LoadAlsaApi(const char* file, AlsaApi& api, std::string& error) {
    // Searched by its soname, as the dynamic linker would have found it.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = std::string("the ALSA library cannot be loaded (") + (why != nullptr ? why : file) +
                "); no sound device is available";
        return false;
    }
    AlsaApi loaded;
    const char* missing = nullptr;
#define DMOD_ALSA_LOOKUP(name)                                                          \
    if (missing == nullptr) {                                                           \
        loaded.name = reinterpret_cast<decltype(loaded.name)>(::dlsym(handle, #name)); \
        if (loaded.name == nullptr) missing = #name;                                    \
    }
    DMOD_ALSA_FUNCTIONS(DMOD_ALSA_LOOKUP)
#undef DMOD_ALSA_LOOKUP
    if (missing != nullptr) {
        ::dlclose(handle);
        error = std::string("the ALSA library ") + file + " has no " + missing + "; no sound device is available";
        return false;
    }
    // Never released: devices and ALSA's own configuration cache live on in it.
    api = loaded;
    error.clear();
    return true;
}

namespace {

// Trivially destructible, so that it stays readable for every device, even
// at exit, and leaves nothing allocated behind when a module is unloaded.
struct ProcessAlsa {
    std::once_flag once;
    AlsaApi api;
    bool loaded = false;
    char error[512] = {};
};

static_assert(std::is_trivially_destructible_v<ProcessAlsa>);

ProcessAlsa& TheAlsa() {
    static ProcessAlsa alsa;
    return alsa;
}

}  // namespace

const AlsaApi* Alsa() {
    ProcessAlsa& alsa = TheAlsa();
    std::call_once(alsa.once, [&alsa] {
        std::string error;
        alsa.loaded = LoadAlsaApi(kAlsaLibraryFile, alsa.api, error);
        std::snprintf(alsa.error, sizeof alsa.error, "%s", error.c_str());
        if (!alsa.loaded) std::fprintf(stderr, "dmod: %s\n", alsa.error);
    });
    return alsa.loaded ? &alsa.api : nullptr;
}

std::string AlsaLibraryError() {
    ProcessAlsa& alsa = TheAlsa();
    Alsa();
    return alsa.error;
}

}  // namespace platform

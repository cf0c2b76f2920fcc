// A module that breaks while a host learns what it is: its load crashes
// (CRASH_ON_LOAD) or its DmGetExts never returns (HANG_IN_EXTS).
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "dmod.h"

namespace {

DmBool Answer(const char* text, char* buffer, uint32_t* size) {
    const auto length = static_cast<uint32_t>(std::strlen(text));
    if (buffer == nullptr || *size <= length) {
        *size = length;
        return buffer == nullptr;
    }
    std::memcpy(buffer, text, length + 1);
    *size = length;
    return 1;
}

#ifdef CRASH_ON_LOAD
__attribute__((constructor)) void CrashWhileLoaded() { ::raise(SIGSEGV); }
#endif

}  // namespace

extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetName(char* buffer, uint32_t* size) {
    return Answer("Faulty", buffer, size);
}

extern "C" DM_EXPORT_ATTR DmBool DM_CALL DmGetExts(char* buffer, uint32_t* size) {
#ifdef HANG_IN_EXTS
    for (;;) ::pause();
#endif
    return Answer("*.flt", buffer, size);
}

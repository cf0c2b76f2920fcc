// Identity and factory of the wave module library: RIFF/WAVE (PCM) files to
// the sound device, a WAV file or the caller's callbacks.
#include <new>

#include "module_identity.h"
#include "riff_module.h"

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const ModuleIdentity identity{
        "Wave Audio",
        "*.wav",
        "Wave Audio decoder module\n"
        "Plays and converts PCM RIFF/WAVE files\n"
        "\n"
        "Copyright 1998-2000 The dmod project\n"
        "https://dmod.example.org/",
        120,
    };
    return identity;
}

Module* CreateModule() { return new (std::nothrow) riffdec::RiffModule(); }

}  // namespace dmkit

// Identity and factory of the FLAC module library: FLAC files or streams,
// native or in Ogg, to the sound device, a WAV file or the caller's callbacks.
#include <new>

#include "flac_module.h"
#include "module_identity.h"

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const ModuleIdentity identity{
        "FLAC Audio",
        "*.flac;*.oga",
        "FLAC Audio decoder module\n"
        "Decoding by libFLAC, the reference FLAC decoder of the Xiph.Org Foundation\n"
        "\n"
        "Copyright 2026 The dmod project\n"
        "https://dmod.example.org/",
        100,
    };
    return identity;
}

Module* CreateModule() { return new (std::nothrow) flacdec::FlacModule(); }

}  // namespace dmkit

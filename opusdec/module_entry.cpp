// Identity and factory of the Ogg Opus module library: Ogg Opus files or
// streams to the sound device, a WAV file or the caller's callbacks.
#include <new>

#include "module_identity.h"
#include "opus_module.h"

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const ModuleIdentity identity{
        "Ogg Opus Audio",
        "*.opus",
        "Ogg Opus Audio decoder module\n"
        "Decoding by libopus and libopusfile, the reference Opus decoder of the Xiph.Org Foundation\n"
        "\n"
        "Copyright 2026 The dmod project\n"
        "https://dmod.example.org/",
        100,
    };
    return identity;
}

Module* CreateModule() { return new (std::nothrow) opusdec::OpusModule(); }

}  // namespace dmkit

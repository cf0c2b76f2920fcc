// Identity and factory of the Ogg Vorbis module library: Ogg Vorbis files or
// streams to the sound device, a WAV file or the caller's callbacks.
#include <new>

#include "module_identity.h"
#include "vorbis_module.h"

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const ModuleIdentity identity{
        "Ogg Vorbis Audio",
        "*.ogg",
        "Ogg Vorbis Audio decoder module\n"
        "Decoding by libvorbis and libvorbisfile, the reference Vorbis decoder of the Xiph.Org Foundation\n"
        "\n"
        "Copyright 2026 The dmod project\n"
        "https://dmod.example.org/",
        100,
    };
    return identity;
}

Module* CreateModule() { return new (std::nothrow) vorbdec::VorbisModule(); }

}  // namespace dmkit

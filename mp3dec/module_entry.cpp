// Identity and factory of the MPEG audio module library: MP3, MP2 and MP1
// files or streams to the sound device, a WAV file or the caller's callbacks.
#include <new>
#include <string>

#include "module_identity.h"
#include "mp3_module.h"

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const std::string about =
        "MPEG Audio decoder module\n"
        "Decoding by libmpg123 (MPEG-1, 2 and 2.5 layers I, II and III; https://www.mpg123.de/)\n"
        "\n"
        "Copyright 2026 The dmod project\n"
        "https://dmod.example.org/";
    static const ModuleIdentity identity{"MPEG Audio", "*.mp3;*.mp2;*.mp1", about, 100};
    return identity;
}

Module* CreateModule() { return new (std::nothrow) mp3dec::Mp3Module(); }

}  // namespace dmkit

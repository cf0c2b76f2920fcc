// Lists the wave-out devices a module can play to, with the numbers that
// DmSetDevNum and DmSetOutputDev take. The numbering is the device layer's
// own, so what this prints is what a module opens.
#include <cstdio>
#include <cstring>

#include "waveout.h"

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::puts("usage: dmdevices\n"
                  "Lists the sound devices by number. Pass a number to DmSetDevNum or\n"
                  "DmSetOutputDev; -1 plays to the default device. Exits with 1 when\n"
                  "there is no sound device; DMOD_WAVEOUT=null offers a silent one.");
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "dmdevices: unexpected argument '%s' (try --help)\n", argv[1]);
        return 2;
    }
    const std::uint32_t count = platform::WaveOutDeviceCount();
    if (count == 0) {
        std::puts("no sound device (DMOD_WAVEOUT=null offers the silent null device)");
        return 1;
    }
    platform::WaveOutCaps caps;
    if (platform::WaveOutGetCaps(platform::WAVE_MAPPER, caps) == platform::kMmOk) {
        std::printf("%3d  default: %s\n", platform::WAVE_MAPPER, caps.name.c_str());
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (platform::WaveOutGetCaps(static_cast<int>(i), caps) != platform::kMmOk) continue;
        std::printf("%3u  %s\n", i, caps.name.c_str());
    }
    return 0;
}

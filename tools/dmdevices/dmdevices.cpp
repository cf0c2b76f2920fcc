// Lists the wave-out devices a module can play to, with the numbers that
// DmSetDevNum and DmSetOutputDev take. The numbering is the device layer's
// own, so what this prints is what a module opens.
#include <cstdio>
#include <cstring>

#include "waveout_listing.h"

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::puts("usage: dmdevices\n"
                  "Lists the sound devices by number. Pass a number to DmSetDevNum or\n"
                  "DmSetOutputDev; -1 plays to the default device. Exits with 1 when\n"
                  "there is no sound device; DMOD_WAVEOUT=null offers a silent one.");
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "dmdevices: unexpected argument '%s' (see --help)\n", argv[1]);
        return 2;
    }
    return platform::PrintWaveOutDevices();
}

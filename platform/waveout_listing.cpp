/*
 * Prints the device WAVE_MAPPER stands for, then the devices from number 0 up, one line each.
 */
#include "waveout_listing.h"

#include <cstdio>

#include "waveout.h"

namespace platform {

int PrintWaveOutDevices() {
    const std::uint32_t count = WaveOutDeviceCount();
    if (count == 0) {
        std::puts("no sound device (DMOD_WAVEOUT=null offers the silent null device)");
        return 1;
    }
    WaveOutCaps caps;
    if (WaveOutGetCaps(WAVE_MAPPER, caps) == kMmOk) std::printf("%3d  default: %s\n", WAVE_MAPPER, caps.name.c_str());
    for (std::uint32_t i = 0; i < count; ++i) {
        // A device whose caps cannot be read is left out, which leaves a gap in the numbers but
        // keeps the result 0.
        if (WaveOutGetCaps(static_cast<int>(i), caps) == kMmOk) std::printf("%3u  %s\n", i, caps.name.c_str());
    }
    return 0;
}

}  // namespace platform

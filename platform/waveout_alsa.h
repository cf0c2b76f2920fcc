// The ALSA wave-out backend: plays through an ALSA PCM (the default device, a
// hardware device through ALSA's plug layer, or any PCM name).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pcm_format.h"
#include "pcm_sink.h"
#include "waveout_devices.h"

namespace platform {

using MmResult = std::uint32_t;

// ALSA's default device when it can be opened, then each hardware playback
// device as "plughw:CARD=id,DEV=n". Empty on a machine without sound.
std::vector<WaveOutDeviceInfo> AlsaDevices();

// Opens pcm for playback at exactly format's rate (ALSA may convert, never
// play at another speed). Null with error set (kWaveBadFormat for a format
// the PCM refuses, kMmError otherwise) on failure.
std::unique_ptr<PcmSink> OpenAlsaSink(const std::string& pcm, const PcmFormat& format, MmResult& error);

}  // namespace platform

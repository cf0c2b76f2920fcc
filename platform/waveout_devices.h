// Wave-out device numbering, shared by the device layer and tools/dmdevices:
// ALSA's default device and the hardware devices ALSA lists. A machine
// without sound has none, so a playback to the sound device fails there
// instead of running silently. Number -1 (WAVE_MAPPER) is the first device.
//
// The environment variable DMOD_WAVEOUT replaces the list for tests and
// checks: "null" offers only the null device (silent, real-time pace);
// "alsa:NAME" offers only the ALSA PCM NAME (e.g. an ALSA file or null
// plugin) as device 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr int WAVE_MAPPER = -1;
inline constexpr const char* kWaveOutEnvironment = "DMOD_WAVEOUT";

enum class WaveOutBackend { Alsa, Null };

struct WaveOutDeviceInfo {
    std::string name;  // for people
    WaveOutBackend backend = WaveOutBackend::Null;
    std::string pcm;   // the ALSA PCM name (ALSA devices only)
};

// The devices in number order; read once, then kept until a refresh.
std::vector<WaveOutDeviceInfo> WaveOutDeviceList();
// Reads the list again (the environment or the hardware changed).
void RefreshWaveOutDevices();
// The device behind a number (WAVE_MAPPER included); nothing when out of range.
std::optional<WaveOutDeviceInfo> FindWaveOutDevice(int number);

// The volume of a device: it belongs to the device, not to one open of it,
// so a level set through a short open holds for later playbacks. Starts at
// full level in both halves.
std::atomic<std::uint32_t>& DeviceVolume(const WaveOutDeviceInfo& device);

}  // namespace platform

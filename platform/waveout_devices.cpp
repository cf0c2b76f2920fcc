/*
 * Builds the list of playback devices on first use, from the environment variable or from ALSA,
 * and keeps it behind one mutex in a function-local static. Lookups work on a copy of that list,
 * so a refresh in another thread cannot change it under them. Volume levels live in a separate map
 * with its own mutex and outlast a refresh.
 */
#include "waveout_devices.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "waveout_alsa.h"
#include "waveout_null.h"

namespace platform {

namespace {

constexpr std::string_view kAlsaPrefix = "alsa:";

std::vector<WaveOutDeviceInfo> ReadDevices() {
    const char* env = std::getenv(kWaveOutEnvironment);
    const std::string_view choice = env != nullptr ? env : "";
    if (choice == "null") return {NullDeviceInfo()};
    // substr stops at the end of a shorter string, so short values simply fail to match;
    // "alsa:hw:0" leaves "hw:0" as the PCM name.
    if (choice.substr(0, kAlsaPrefix.size()) == kAlsaPrefix) {
        const std::string pcm(choice.substr(kAlsaPrefix.size()));
        return {{"ALSA " + pcm, WaveOutBackend::Alsa, pcm}};
    }
    return AlsaDevices();
}

struct DeviceList {
    std::mutex mutex;
    bool read = false;
    std::vector<WaveOutDeviceInfo> devices;
};

DeviceList& TheDeviceList() {
    static DeviceList list;
    return list;
}

}  // namespace

std::vector<WaveOutDeviceInfo> WaveOutDeviceList() {
    auto& list = TheDeviceList();
    std::lock_guard lock(list.mutex);
    if (!list.read) {
        list.devices = ReadDevices();
        list.read = true;
    }
    return list.devices;
}

void RefreshWaveOutDevices() {
    auto& list = TheDeviceList();
    std::lock_guard lock(list.mutex);
    // Only marks the list stale; the next WaveOutDeviceList call does the reading.
    list.read = false;
}

std::optional<WaveOutDeviceInfo> FindWaveOutDevice(int number) {
    const auto devices = WaveOutDeviceList();
    if (number == WAVE_MAPPER) number = 0;
    // With no devices, WAVE_MAPPER has become 0, and 0 >= 0 still gives nothing.
    if (number < 0 || static_cast<std::size_t>(number) >= devices.size()) return std::nullopt;
    return devices[static_cast<std::size_t>(number)];
}

std::atomic<std::uint32_t>& DeviceVolume(const WaveOutDeviceInfo& device) {
    static std::mutex mutex;
    // Never erased, so a reference stays valid for an open device.
    static std::map<std::string, std::unique_ptr<std::atomic<std::uint32_t>>> volumes;
    // Keyed by backend and PCM name, not by number, so a level stays with its device when a
    // refresh renumbers the list.
    const std::string key = (device.backend == WaveOutBackend::Null ? "null:" : "alsa:") + device.pcm;
    std::lock_guard lock(mutex);
    auto& slot = volumes[key];
    if (!slot) slot = std::make_unique<std::atomic<std::uint32_t>>(0xFFFFFFFFu);
    return *slot;
}

}  // namespace platform

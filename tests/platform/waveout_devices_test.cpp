// Which wave-out devices are offered: the sound hardware ALSA lists, and the
// null device only when DMOD_WAVEOUT asks for it, so that a machine without
// sound has no device instead of a silent one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "module_api.h"
#include "waveout.h"

using namespace platform;

namespace {

// Selects the wave-out devices for a scope and checks which ones are then offered, in this process
// and in a separate program. The constructor sets or, for a null pointer, removes the environment
// variable, and the destructor removes it; both then refresh the device list, which would
// otherwise not follow the change. Guards must not overlap, because ending one removes the
// variable whatever another has set. The program run gets its choice on its own command line.
struct ScopedWaveOutChoice {
    explicit ScopedWaveOutChoice(const char* choice) {
        if (choice == nullptr) {
            ::unsetenv(kWaveOutEnvironment);
        } else {
            ::setenv(kWaveOutEnvironment, choice, 1);
        }
        RefreshWaveOutDevices();
    }
    ~ScopedWaveOutChoice() {
        ::unsetenv(kWaveOutEnvironment);
        RefreshWaveOutDevices();
    }
};

TEST(WaveOutDevices, TheNullDeviceIsOfferedOnlyWhenAskedFor) {
    {
        ScopedWaveOutChoice hardware(nullptr);
        // On a machine without sound the list is empty and the loop has nothing to refuse.
        for (const auto& device : WaveOutDeviceList()) {
            EXPECT_NE(device.backend, WaveOutBackend::Null) << device.name << " offered without being asked for";
        }
    }
    {
        ScopedWaveOutChoice alsa("alsa:null");
        const auto devices = WaveOutDeviceList();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].backend, WaveOutBackend::Alsa);
        EXPECT_EQ(devices[0].pcm, "null");
    }
    // Lives to the end of the test, so the mapper lookup below still sees the null device.
    ScopedWaveOutChoice null("null");
    const auto devices = WaveOutDeviceList();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].backend, WaveOutBackend::Null);
    EXPECT_TRUE(FindWaveOutDevice(WAVE_MAPPER).has_value());
}

struct ProgramRun {
    // Stays -1 if the program could not be started or did not exit normally, which no expected
    // code matches.
    int exitCode = -1;
    std::string output;
};

ProgramRun RunDmDevices(const std::string& environment) {
    ProgramRun run;
    // The prefix goes through the shell, so both "NAME=value" and "env -u NAME" work and affect
    // the child alone. The quotes allow spaces in the path.
    const std::string command = environment + " '" + testing_support::BinPath("dmdevices") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code; a program ended by a signal has no exit
    // code to extract.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(WaveOutDevices, DmDevicesListsTheDevicesOrSaysThereIsNone) {
    const ProgramRun null = RunDmDevices("DMOD_WAVEOUT=null");
    EXPECT_EQ(null.exitCode, 0);
    EXPECT_NE(null.output.find(" -1  default: Null device"), std::string::npos) << null.output;
    EXPECT_NE(null.output.find("  0  Null device"), std::string::npos) << null.output;

    // Puts this process in the same state as the child below, so its list tells whether the child
    // should find hardware.
    ScopedWaveOutChoice hardware(nullptr);
    for (const auto& device : WaveOutDeviceList()) {
        if (device.backend != WaveOutBackend::Null) GTEST_SKIP() << "this machine has sound: " << device.name;
    }
    const ProgramRun none = RunDmDevices("env -u DMOD_WAVEOUT");
    // Having no device counts as a failure for callers of the program, and the text must be on
    // standard output, the only stream popen reads here.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.output.find("no sound device"), std::string::npos) << none.output;
}

}  // namespace

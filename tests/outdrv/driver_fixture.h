// The driver as the playback engine holds it: settings, the instance's last
// error, and a recording host wired as the output callbacks. File output runs
// without its pause per block unless a test asks for it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "host_recorder.h"
#include "module_error.h"
#include "output_driver.h"
#include "stream_settings.h"
#include "temp_dir.h"

namespace outdrv_test {

using Bytes = std::vector<std::uint8_t>;

class DriverTest : public ::testing::Test {
protected:
    // A stream of a short, known length, as a module tells it: the file
    // output writes its plain header.
    DriverTest() { settings.LengthMs = 60000; }

    void AttachHost() {
        settings.DataCallback = &HostRecorder::OnData;
        settings.ActionCallback = &HostRecorder::OnAction;
        settings.OutUserData = &host;
    }
    void ToFile(const std::string& name = "out.wav") {
        settings.OutputMode = omFile;
        settings.OutputName = dir.File(name);
    }
    // Opens, writes every block, and ends as a natural end (drain, close) or a stop (close).
    void Play(const std::vector<Bytes>& blocks, bool stopped = false) {
        driver.OpenOutput();
        for (const auto& b : blocks) driver.WriteOutput(b.data(), static_cast<std::uint32_t>(b.size()));
        if (!stopped) driver.DrainOutput();
        driver.CloseOutput();
    }
    // The error code a call throws, errNone when it throws nothing.
    static std::int32_t ThrownCode(const std::function<void()>& call) {
        try {
            call();
        } catch (const dmkit::ModuleError& e) {
            return e.code();
        }
        return errNone;
    }

    dmkit::StreamSettings settings;
    std::atomic<std::int32_t> lastError{errNone};
    outdrv::OutputDriver driver{settings, lastError, outdrv::DriverOptions{std::chrono::milliseconds(0)}};
    testing_support::TempDir dir;
    HostRecorder host;
};

}  // namespace outdrv_test

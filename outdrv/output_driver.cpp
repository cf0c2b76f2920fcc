// Placeholder until the file, callback and device outputs land: every output
// refuses to open.
#include "output_driver.h"

#include "module_error.h"

namespace outdrv {

class OutputBackend {
public:
    virtual ~OutputBackend() = default;
};

OutputDriver::OutputDriver(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError,
                           DriverOptions options)
    : settings_(settings), lastError_(lastError), options_(options) {}

OutputDriver::~OutputDriver() = default;

void OutputDriver::Fail(const char* what) {
    lastError_.store(errOutput);
    throw dmkit::ModuleError(errOutput, what);
}

void OutputDriver::OpenOutput() {
    outMode_ = settings_.OutputMode;
    Fail("output not available");
}

void OutputDriver::WriteOutput(const std::uint8_t*, std::uint32_t) { Fail("output not open"); }
void OutputDriver::DrainOutput() {}
void OutputDriver::CloseOutput() { isOpen_.store(false); }
bool OutputDriver::CallOutCB(const std::uint8_t*, std::uint32_t) { return true; }
void OutputDriver::ReclaimPlayedBuffers() {}
void OutputDriver::ResetWaveOut() {}
void OutputDriver::MonitoringStart() {}
void OutputDriver::MonitoringEnd() {}
bool OutputDriver::CanSetOutputVolume(bool&) { return false; }
bool OutputDriver::SetOutputVolume(std::uint32_t) { return false; }
bool OutputDriver::GetOutputVolume(std::uint32_t&) { return false; }

}  // namespace outdrv

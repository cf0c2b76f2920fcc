// One output mode's delivery, created by OutputDriver::OpenOutput and
// destroyed after CloseOutput. The constructor opens the output and throws
// (through Fail) when it cannot; a backend that counts as open for the
// volume operations and the monitoring notices calls MarkOpen last.
#pragma once

#include <cstdint>

#include "output_driver.h"
#include "stream_settings.h"

namespace outdrv {

class OutputBackend {
public:
    explicit OutputBackend(OutputDriver& driver) : driver_(driver) {}
    virtual ~OutputBackend() = default;
    OutputBackend(const OutputBackend&) = delete;
    OutputBackend& operator=(const OutputBackend&) = delete;

    // Throws (through Fail) when the block cannot be delivered.
    virtual void Write(const std::uint8_t* block, std::uint32_t size) = 0;
    // Waits until everything handed over has been played.
    virtual void Drain() {}
    // Never throws: a failure is recorded as errOutput.
    virtual void Close() noexcept = 0;
    // Sound-device housekeeping.
    virtual void ReclaimPlayedBuffers() {}
    virtual void Reset() {}

protected:
    OutputDriver& driver() { return driver_; }
    dmkit::StreamSettings& settings() { return driver_.settings(); }
    // isOpen := true, then the monitoring start notice.
    void MarkOpen();
    [[noreturn]] void Fail(const char* what) { driver_.Fail(what); }
    void RecordFailure() { driver_.RecordFailure(); }

private:
    OutputDriver& driver_;
};

}  // namespace outdrv

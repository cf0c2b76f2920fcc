#include "file_output.h"

#include <thread>

namespace outdrv {

FileOutput::FileOutput(OutputDriver& driver)
    : OutputBackend(driver), pause_(driver.options().filePausePerBlock) {
    const auto& s = settings();
    if (!s.OutputName) Fail("no output file name");
    if (!writer_.Open(*s.OutputName, WavFormatFor(s.Channels, s.SampleRate, s.Bits)))
        Fail("cannot create the output file");
    MarkOpen();
}

void FileOutput::Write(const std::uint8_t* block, std::uint32_t size) {
    if (!writer_.Append(block, size)) Fail("cannot write the output file");
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
}

void FileOutput::Close() noexcept {
    driver().MonitoringEnd();
    if (!writer_.Finish()) RecordFailure();
}

}  // namespace outdrv

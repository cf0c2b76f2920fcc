/*
 * Creates the WAV file from the stream settings, appends each block to it and finishes it in
 * Close. A failure to open or append throws, while one in Close is only recorded.
 */
#include "file_output.h"

#include <cstdint>
#include <optional>
#include <thread>

namespace outdrv {

FileOutput::FileOutput(OutputDriver& driver)
    : OutputBackend(driver), pause_(driver.options().filePausePerBlock) {
    const auto& s = settings();
    if (!s.OutputName) Fail("no output file name");
    const WavFormat format = WavFormatFor(s.Channels, s.SampleRate, s.Bits);
    const bool reserveDs64 = writer_.MayOutgrowRiff(ExpectedDataBytes(s.LengthMs, format));
    if (!writer_.Open(*s.OutputName, format, reserveDs64)) Fail("cannot create the output file");
    // Comes last, so that a failed open sends no start notice.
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

#include "file_output.h"

#include <cstdint>
#include <optional>
#include <thread>

namespace outdrv {

namespace {

// The data bytes of the stream's length (as the module told it when the
// stream was read); nothing when the length is not known.
std::optional<std::uint64_t> ExpectedDataBytes(const dmkit::StreamSettings& s, const WavFormat& format) {
    if (!s.LengthMs) return std::nullopt;
    const double bytes = static_cast<double>(*s.LengthMs) / 1000.0 * format.blockAlign * format.samplesPerSecond;
    return bytes >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(bytes) + 1;
}

}  // namespace

FileOutput::FileOutput(OutputDriver& driver)
    : OutputBackend(driver), pause_(driver.options().filePausePerBlock) {
    const auto& s = settings();
    if (!s.OutputName) Fail("no output file name");
    const WavFormat format = WavFormatFor(s.Channels, s.SampleRate, s.Bits);
    const bool reserveDs64 = writer_.MayOutgrowRiff(ExpectedDataBytes(s, format));
    if (!writer_.Open(*s.OutputName, format, reserveDs64)) Fail("cannot create the output file");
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

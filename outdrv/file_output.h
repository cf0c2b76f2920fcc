// omFile: the blocks go into the RIFF/WAVE file named by OutputName, paced
// by the driver's pause per block. The monitoring tap sees the start and end
// notices but no blocks. The header keeps room for 64-bit sizes when the
// stream's length (LengthMs) is not known or its data may pass 4 GiB.
#pragma once

#include <chrono>

#include "output_backend.h"
#include "wav_writer.h"

namespace outdrv {

class FileOutput final : public OutputBackend {
public:
    explicit FileOutput(OutputDriver& driver);

    void Write(const std::uint8_t* block, std::uint32_t size) override;
    // The end notice, then the file finished; a failure to finish is errOutput.
    void Close() noexcept override;

private:
    WavWriter writer_;
    std::chrono::milliseconds pause_;
};

}  // namespace outdrv

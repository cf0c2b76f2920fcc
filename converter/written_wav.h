// What a finished WAV file holds, read back from its header: how the
// converter tells a well-formed file (sizes patched, data present) from one
// a failed write left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace converter {

struct WrittenWav {
    std::uint64_t dataBytes = 0;
    std::uint32_t bytesPerSecond = 0;

    double Seconds() const { return bytesPerSecond == 0 ? 0.0 : static_cast<double>(dataBytes) / bytesPerSecond; }
};

// The data size and byte rate of a RIFF/WAVE file (or RF64, with its sizes in
// the "ds64" chunk) whose RIFF size matches the file and whose "fmt " and
// "data" chunks lie within it; nothing otherwise.
std::optional<WrittenWav> ReadWrittenWav(const std::string& path);

}  // namespace converter

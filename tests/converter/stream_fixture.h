// Stream scripts for the converter tests (stream_script.h) and the built
// variants of the module that reads them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stream_script.h"
#include "wav_file.h"

namespace converter_tests {

// A built variant of the stream-script module: "stream_own" or "stream_any".
inline std::string StreamModule(const std::string& variant) {
    return std::string(STREAM_SCRIPT_MODULE_DIR) + "/" + variant + ".dmod";
}

// Puts a copy of a module variant into dir under name.
inline void PutModule(const std::string& variant, const std::string& dir, const std::string& name) {
    std::filesystem::copy_file(StreamModule(variant), std::filesystem::path(dir) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

inline void MakeStream(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::trunc);
    out << stream_script::kMagicLine << '\n';
    for (const auto& line : lines) out << line << '\n';
}

// The PCM a stream of that many frames delivers.
inline testing_support::Bytes StreamPcm(std::uint64_t frames, std::uint32_t channels = 2) {
    const std::string bytes = stream_script::PcmBytes(0, frames, channels);
    return testing_support::Bytes(bytes.begin(), bytes.end());
}

}  // namespace converter_tests

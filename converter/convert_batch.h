// The window's batch: Ogg Vorbis files converted one after another, each to
// the WAV beside it, with one player and the module vorbdec.dmod loaded
// afresh for each file. The batch is checked first (batch_plan.h); the first
// failure ends it by an exception (files converted before it stay as written).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert_file.h"

namespace converter {

// A batch refused before it starts.
class BatchError : public ConversionError {
public:
    using ConversionError::ConversionError;
};

struct BatchHooks : ConversionHooks {
    // After each file: the input and the WAV written.
    std::function<void(const std::string& input, const std::string& output)> converted;
};

inline constexpr const char* kVorbisModuleFile = "vorbdec.dmod";

// Converts files with the module moduleDir + "vorbdec.dmod".
void ConvertFiles(const std::vector<std::string>& files, const std::string& moduleDir, const BatchHooks& hooks = {});

}  // namespace converter

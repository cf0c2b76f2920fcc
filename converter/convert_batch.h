// The batch conversion of Ogg Vorbis files to WAV files, shared by the
// window and the command line: one player, the module loaded afresh for each
// file, each file converted to the WAV beside it, in the given order. The
// first failure ends the batch by an exception (files converted before it
// stay as written).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace converter {

// A refusal of the converter itself (the module's refusals arrive as
// player::TVxaException).
class BatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BatchHooks {
    // Lets the program handle its pending window messages between polls.
    std::function<void()> processMessages;
    // Position and duration (milliseconds; -1 when unknown) while a file converts.
    std::function<void(std::int32_t positionMs, std::int32_t durationMs)> progress;
    // After each file: the input and the WAV written.
    std::function<void(const std::string& input, const std::string& output)> converted;
};

inline constexpr const char* kVorbisModuleFile = "vorbdec.dmod";

// Converts files with the module moduleDir + "vorbdec.dmod".
void ConvertFiles(const std::vector<std::string>& files, const std::string& moduleDir, const BatchHooks& hooks = {});

}  // namespace converter

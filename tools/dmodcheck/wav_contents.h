// The WAV files a module writes for the rules: the first "data" chunk of a
// RIFF/WAVE file and its "fmt " fields.
#pragma once

#include <cstdint>
#include <string>

#include "output_capture.h"

namespace dmodcheck {

struct WavContents {
    std::string problem;  // "" when the file is a sound RIFF/WAVE file
    BlockFormat format;
    std::string data;
};

WavContents ReadWav(const std::string& path);

// The hash OutputCapture::Hash keeps of the bytes it was given.
std::uint64_t Fnv1a(const std::string& bytes);

}  // namespace dmodcheck

/*
 * Replaces the input's extension with ".wav" and, when a folder is given, moves the resulting file
 * name there.
 */
#include "output_name.h"

#include "paths.h"

namespace converter {

std::string OutputNameFor(const std::string& inputName, const std::string& outputFolder) {
    const auto period = inputName.rfind('.');
    const auto separator = inputName.rfind('/');
    // In "a.b/song" the last period is at 1 and the separator at 3, so nothing is cut and the name
    // becomes "a.b/song.wav".
    const bool hasExtension = period != std::string::npos && (separator == std::string::npos || separator < period);
    const std::string beside = (hasExtension ? inputName.substr(0, period) : inputName) + ".wav";
    if (outputFolder.empty()) return beside;
    return platform::JoinPath(outputFolder, separator == std::string::npos ? beside : beside.substr(separator + 1));
}

}  // namespace converter

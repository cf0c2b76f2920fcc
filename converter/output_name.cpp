#include "output_name.h"

namespace converter {

std::string OutputNameFor(const std::string& inputName) {
    const auto period = inputName.rfind('.');
    const auto separator = inputName.rfind('/');
    const bool hasExtension = period != std::string::npos && (separator == std::string::npos || separator < period);
    return (hasExtension ? inputName.substr(0, period) : inputName) + ".wav";
}

}  // namespace converter

// Why an input file cannot be read, in the system's words, for the message
// of a conversion that a module refused with nothing but its error code.
#pragma once

#include <string>

namespace converter {

// "No such file or directory", "Permission denied", "Is a directory",
// "empty file"...; empty when the file opens and has data to read.
std::string InputProblem(const std::string& path);

}  // namespace converter

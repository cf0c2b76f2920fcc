// The folder of the running program, where it finds its decoder modules.
#pragma once

#include <string>

namespace converter {

// The running executable's folder with its trailing "/".
std::string ProgramDirectory();

}  // namespace converter

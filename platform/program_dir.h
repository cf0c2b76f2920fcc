// The folder of the running program, where a host finds the modules that come with it.
#pragma once

#include <string>

namespace platform {

// The running executable's folder with its trailing "/".
std::string ProgramDirectory();

}  // namespace platform

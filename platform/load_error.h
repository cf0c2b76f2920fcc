// The Windows error number for a library that failed to load, found from the
// file itself since the loader reports only a text:
//   kErrorModNotFound (126)   the file cannot be found, or a library it
//                             needs or a name it imports is missing;
//   kErrorAccessDenied (5)    the file cannot be read;
//   kErrorBadExeFormat (193)  the file is no shared library for this machine.
// A function missing from a loaded library is kErrorProcNotFound (127).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

uint32_t LoadFailureError(const std::string& path);

}  // namespace platform

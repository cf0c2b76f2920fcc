// Windows error numbers that the installer and the unzip library leave as
// the thread's last error (see last_error/last_error.h), and the mapping of
// system failures onto them.
#pragma once

#include <cstdint>

namespace platform {

enum WinError : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,       // a file, or an archive entry, is missing
    kErrorPathNotFound = 3,       // a directory is missing
    kErrorAccessDenied = 5,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidData = 13,       // an archive that is damaged or no archive
    kErrorWriteFault = 29,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInvalidName = 123,      // a name that would leave its directory
    kErrorModNotFound = 126,      // a library, or one it needs, cannot be loaded
    kErrorProcNotFound = 127,     // a library lacks the function looked up
    kErrorBadExeFormat = 193,     // a file that is no library for this machine
};

// The Windows number for a failed system call's errno.
uint32_t WinErrorFromErrno(int error);

// A short text for a number, "unknown error" for one not listed above.
const char* WinErrorText(uint32_t code);

}  // namespace platform

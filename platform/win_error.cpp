/*
 * Maps errno values onto a smaller set of Windows error numbers, and those numbers onto fixed
 * English texts. Several errno values share one number, so the mapping cannot be reversed.
 */
#include "win_error.h"

#include <cerrno>

namespace platform {

uint32_t WinErrorFromErrno(int error) {
    switch (error) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        // A read-only file system counts as refused access, like missing permissions, and not as a
        // write fault.
        case EROFS: return kErrorAccessDenied;
        case ENOMEM: return kErrorNotEnoughMemory;
        case ENOSPC:
        // An exhausted quota is reported as a full disk.
        case EDQUOT: return kErrorDiskFull;
        case ENAMETOOLONG: return kErrorInvalidName;
        // Any other errno, EINVAL for one, ends here, so a nonzero errno never turns into success.
        default: return kErrorWriteFault;
    }
}

const char* WinErrorText(uint32_t code) {
    switch (code) {
        case kErrorSuccess: return "success";
        case kErrorFileNotFound: return "file not found";
        case kErrorPathNotFound: return "path not found";
        case kErrorAccessDenied: return "access denied";
        case kErrorNotEnoughMemory: return "not enough memory";
        case kErrorInvalidData: return "invalid data";
        case kErrorWriteFault: return "write fault";
        case kErrorInvalidParameter: return "invalid parameter";
        case kErrorDiskFull: return "disk full";
        case kErrorInvalidName: return "invalid name";
        case kErrorModNotFound: return "library not found or not loadable";
        case kErrorProcNotFound: return "function not found in library";
        case kErrorBadExeFormat: return "not a valid library";
        // The texts are string literals, so the caller may keep the pointer and must not free it.
        default: return "unknown error";
    }
}

}  // namespace platform

// The calling thread's last error, a Windows error number (platform/win_error.h).
//
// One cell per thread for the whole process, as the Windows kernel keeps it:
// it lives in this small shared library so that every library that links it
// (the installer, the unzip library it loads, a test) reads and writes the
// same cell. Linked statically, each shared object would get a cell of its own
// and an error set inside the unzip library would never reach the installer.
//
// Nothing sets it to 0 on success; a caller who wants to know what one stretch
// of work did clears it first.
#pragma once

#include <cstdint>

#define PLATFORM_LAST_ERROR_API __attribute__((visibility("default")))

namespace platform {

PLATFORM_LAST_ERROR_API uint32_t GetLastError() noexcept;
PLATFORM_LAST_ERROR_API void SetLastError(uint32_t code) noexcept;

}  // namespace platform

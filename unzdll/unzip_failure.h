// What ends an extraction early: the Windows error number it leaves behind.
#pragma once

#include <cstdint>

namespace unzdll {

struct UnzipFailure {
    uint32_t code;
};

// Throws the Windows number for the errno of the failed system call.
[[noreturn]] void ThrowSystemFailure(int error);

}  // namespace unzdll

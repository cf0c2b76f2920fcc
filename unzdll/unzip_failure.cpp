/*
 * Maps an errno to its Windows number and throws it.
 */
#include "unzip_failure.h"

#include "win_error.h"

namespace unzdll {

void ThrowSystemFailure(int error) { throw UnzipFailure {platform::WinErrorFromErrno(error)}; }

}  // namespace unzdll

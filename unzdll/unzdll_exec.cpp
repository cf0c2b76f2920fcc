// The unzip library's one export.
#include <new>

#include "extraction.h"
#include "last_error.h"
#include "unzip_failure.h"
#include "unzip_record.h"
#include "win_error.h"

extern "C" DM_EXPORT_ATTR uint32_t DM_CALL UnzDllExec(UnzipRecord* record) {
    uint32_t code = platform::kErrorSuccess;
    try {
        if (record == nullptr) throw unzdll::UnzipFailure {platform::kErrorInvalidParameter};
        unzdll::ExtractEntries(*record);
    } catch (const unzdll::UnzipFailure& failure) {
        code = failure.code;
    } catch (const std::bad_alloc&) {
        code = platform::kErrorNotEnoughMemory;
    } catch (...) {
        code = platform::kErrorInvalidData;
    }
    // Success leaves the last error as it was, as the system's own calls do.
    if (code != platform::kErrorSuccess) platform::SetLastError(code);
    return code;
}

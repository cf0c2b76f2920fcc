// The library's one export.
#include <new>
#include <string>

#include "media_reader.h"
#include "wide_text.h"

// Once the arguments pass, *reader is null unless Open succeeds; with bad arguments it is left
// untouched.
extern "C" WMA_EXPORT_ATTR wma::HResult WMA_CALL OpenReader(const wma::WideChar* name, wma::ReaderCallback* callback,
                                                            wma::WmaReader** reader, std::uint32_t reserved) {
    if (name == nullptr || callback == nullptr || reader == nullptr || reserved != 0) return wma::kInvalidArg;
    *reader = nullptr;
    const auto path = platform::NarrowFileName(name);
    if (!path) return wma::kInvalidArg;
    // Callers across this C interface get result codes only, so no exception may leave the
    // function.
    try {
        return wmareader::MediaReader::Open(*path, callback, reader);
    } catch (const std::bad_alloc&) {
        return wma::kOutOfMemory;
    } catch (...) {
        return wma::kFail;
    }
}

// What DmInitStream takes from the reader: the attributes of the native
// names (compared exactly; a name whose type differs is ignored) and the
// PCM format record.
#pragma once

#include <atomic>
#include <cstdint>

#include "dmod.h"
#include "stream_settings.h"
#include "wma_reader.h"

namespace asfdec {

// The numbers and the flag; an attribute the file lacks leaves its field
// as the previous file left it.
struct StreamFacts {
    std::uint32_t durationMs = 0;  // "Duration"
    std::uint32_t bitRate = 0;     // "Bitrate"
    bool canSetPos = true;         // "Seekable"
};

// Walks every attribute into facts and the text fields (UTF-8, cut at a
// character boundary to fit). lastResult receives each call's result.
// Throws ModuleError(errInput) when the reader fails other than with
// "not implemented" (the fields taken so far keep their new values).
void WalkAttributes(wma::WmaReader& reader, StreamFacts& facts, DmTextInfo& text,
                    std::atomic<wma::HResult>& lastResult);

// QueryFormat's channels, rate and bits into the settings. Throws
// ModuleError(errInput) when the reader refuses.
void ReadFormat(wma::WmaReader& reader, dmkit::StreamSettings& settings, std::atomic<wma::HResult>& lastResult);

}  // namespace asfdec

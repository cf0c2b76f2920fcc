// Where the module's bytes come from, as the FFmpeg layer reads them: a file
// opened by name or the caller's input callbacks. The input owns the source
// from DmOpen to DmClose; each decoder only borrows it, so that a stream the
// decoder refused stays open, and the close callback runs at DmClose.
#pragma once

#include <memory>

#include "byte_source.h"
#include "stream_settings.h"

namespace ffdec {

// Opens the named file; throws ModuleError(errInput) when it cannot. A pipe
// or a device reads front to back.
std::unique_ptr<ffmedia::ByteSource> OpenFileInput(const std::string& path);

// Opens the caller's stream (open callback, then size callback). Throws
// ModuleError(errNoCallback) when the open, size or read callback is missing,
// errInput when one refuses. It seeks when the open callback says it can and
// there is a seek callback; CanSetPos in the settings tells which. The close
// callback runs when the source is destroyed.
std::unique_ptr<ffmedia::ByteSource> OpenCallerInput(dmkit::StreamSettings& settings);

// A source that reads through another one it does not own.
std::unique_ptr<ffmedia::ByteSource> Borrow(ffmedia::ByteSource& source);

}  // namespace ffdec

// Calls into the host's output callbacks. A host's callback may throw (a C++
// host, or a language runtime that raises through the call): that counts as
// a false answer and goes no further than here.
#pragma once

#include <cstdint>

#include "dmod.h"
#include "stream_settings.h"

namespace outdrv {

// The data callback with the stream's format and the host's context.
bool CallDataCallback(const dmkit::StreamSettings& settings, const std::uint8_t* block,
                      std::uint32_t size) noexcept;
// The action callback: init true when the output starts, false when it ends.
bool CallActionCallback(OutputActionCallback action, bool init, void* context) noexcept;

}  // namespace outdrv

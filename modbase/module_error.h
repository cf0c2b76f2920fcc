// Failure inside a module: carries the error code that the export or the
// playback thread stores as the last error. Never crosses the C boundary.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace dmkit {

class ModuleError : public std::runtime_error {
public:
    explicit ModuleError(std::int32_t code, const char* what = "module error")
        : std::runtime_error(what), code_(code) {}
    std::int32_t code() const noexcept { return code_; }

private:
    std::int32_t code_;
};

}  // namespace dmkit

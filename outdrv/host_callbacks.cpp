#include "host_callbacks.h"

namespace outdrv {

bool CallDataCallback(const dmkit::StreamSettings& s, const std::uint8_t* block,
                      std::uint32_t size) noexcept {
    try {
        // The interface hands the block over as writable; it stays ours and is
        // valid only during the call.
        return s.DataCallback(const_cast<std::uint8_t*>(block), static_cast<std::int32_t>(s.Bits),
                              static_cast<std::int32_t>(s.Channels), static_cast<std::int32_t>(s.SampleRate),
                              static_cast<std::int32_t>(size), s.OutUserData) != 0;
    } catch (...) {
        return false;
    }
}

bool CallActionCallback(OutputActionCallback action, bool init, void* context) noexcept {
    try {
        return action(init ? 1 : 0, context) != 0;
    } catch (...) {
        return false;
    }
}

}  // namespace outdrv

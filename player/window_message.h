// A message for a component's window method: the id, its two parameters and
// the result the handler leaves for the sender.
#pragma once

#include <cstdint>

namespace player {

// Asked of every window when the session ends; a window that answers 0
// objects to the end of the session.
inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;

struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

}  // namespace player

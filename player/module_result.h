// How the player reads what a module export returns.
#pragma once

#include <cstdint>

#include "dmod.h"

namespace player {

// A Boolean result counts by its low byte, which is all DmBool carries.
inline bool IsTrue(DmBool result) { return result != 0; }

// Error codes travel in the exception as their low 8 bits (-1 becomes 255).
inline std::uint8_t LowByte(std::int32_t code) { return static_cast<std::uint8_t>(code & 0xFF); }

}  // namespace player

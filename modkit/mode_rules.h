// Which player modes allow which operation: one table, read by every export
// that has a mode rule. A module whose rules differ passes its own table.
#pragma once

#include <array>
#include <cstdint>

#include "dmod.h"

namespace dmkit {

// The values index ModeRules::allowed and Count gives its size, so a new operation belongs before
// Count. An operation that no Set call names keeps a zero mask and is refused in every mode.
enum class Op : std::uint8_t {
    SetInputMode, SetInputName, SetOutputMode, SetOutputName, SetOutputDev, SetDevNum,
    SetBuffers, SetWindow, UseOutCB, SetOutCB, SetInCB,
    Open, InitStream, Play, Pause, Resume, Stop,
    GetSize, GetPos, SetPos, CanSetPos, GetInfo1, GetInfo2,
    Count
};

using ModeMask = std::uint8_t;

// A mode is a bit position in an 8-bit mask: mode 3 gives 8. The cast would drop the bit of a mode
// above 7.
constexpr ModeMask In(int mode) { return static_cast<ModeMask>(1u << mode); }
// Joins the masks of several modes by recursion: In(1, 3) is 2 | 8 = 10.
template <typename... Modes>
constexpr ModeMask In(int first, Modes... rest) { return In(first) | In(rest...); }

// pmEnded counts as below playing, so these settings can change again once a playback has run out.
inline constexpr ModeMask kBelowPlaying = In(pmClosed, pmOpened, pmReady, pmEnded);
inline constexpr ModeMask kOpenedAndAbove = In(pmOpened, pmReady, pmEnded, pmPlaying, pmPaused);
inline constexpr ModeMask kReadyAndAbove = In(pmReady, pmEnded, pmPlaying, pmPaused);
inline constexpr ModeMask kRunning = In(pmPlaying, pmPaused);

struct ModeRules {
    std::array<ModeMask, static_cast<std::size_t>(Op::Count)> allowed{};

    // The range test comes first because shifting by a negative or too large mode is undefined;
    // such a mode is refused.
    constexpr bool Allows(Op op, int mode) const {
        return mode >= 0 && mode < 8 && (allowed[static_cast<std::size_t>(op)] & In(mode)) != 0;
    }
    // Replaces the whole mask instead of adding to it, so a module can start from DefaultModeRules
    // and override single entries.
    constexpr ModeRules& Set(Op op, ModeMask mask) {
        allowed[static_cast<std::size_t>(op)] = mask;
        return *this;
    }
};

// The rules of the wave module, which other modules start from.
constexpr ModeRules DefaultModeRules() {
    ModeRules r;
    r.Set(Op::SetInputMode, In(pmClosed))
        .Set(Op::SetInputName, In(pmClosed))
        .Set(Op::SetOutputMode, kBelowPlaying)
        .Set(Op::SetOutputName, kBelowPlaying)
        .Set(Op::SetOutputDev, In(pmClosed))
        .Set(Op::SetDevNum, kBelowPlaying)
        .Set(Op::SetBuffers, In(pmClosed, pmOpened))
        .Set(Op::SetWindow, kBelowPlaying)
        .Set(Op::UseOutCB, kBelowPlaying)
        .Set(Op::SetOutCB, kBelowPlaying)
        .Set(Op::SetInCB, In(pmClosed))
        .Set(Op::Open, In(pmClosed))
        .Set(Op::InitStream, In(pmOpened, pmEnded))
        .Set(Op::Play, In(pmReady))
        .Set(Op::Pause, kRunning)
        .Set(Op::Resume, kRunning)
        .Set(Op::Stop, In(pmPlaying, pmPaused, pmEnded))
        .Set(Op::GetSize, kReadyAndAbove)
        .Set(Op::GetPos, In(pmEnded, pmPlaying, pmPaused))
        .Set(Op::SetPos, kRunning)
        .Set(Op::CanSetPos, kOpenedAndAbove)
        .Set(Op::GetInfo1, kReadyAndAbove)
        .Set(Op::GetInfo2, kOpenedAndAbove);
    return r;
}

}  // namespace dmkit

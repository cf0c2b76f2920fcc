// The seven functions the player hands to every module instance, with the
// player as their callback context. Each starts a Success flag at its fixed
// value, passes the module's values to the player's Do... bridge and answers
// the flag. An exception out of a handler answers False: nothing may unwind
// into the module.
#pragma once

#include <cstdint>

#include "dmod.h"
#include "entry_points.h"

namespace player {

class TVxPlayer;

struct ModuleCallbacks {
    // Hands all seven to the instance (results not examined).
    static void Register(const ModuleEntryPoints& entryPoints, DmHandle handle, TVxPlayer* context);

    // Success starts True.
    static DmBool DM_CALL OutputDataProc(void* SampleData, int32_t SBits, int32_t Channels, int32_t SampleRate,
                                         int32_t Size, void* Context);
    static DmBool DM_CALL OutputActionProc(DmBoolArg Init, void* Context);
    static DmBool DM_CALL InputCloseProc(void* Context, int32_t UserData);
    // Success starts False.
    static DmBool DM_CALL InputOpenProc(void* Context, int32_t* UserData, DmBool* CanSetPos);
    static DmBool DM_CALL InputGetSizeProc(void* Context, int32_t UserData, int32_t* Size);
    static DmBool DM_CALL InputSeekProc(void* Context, int32_t UserData, int32_t* NewPos, int32_t SeekMode);
    static DmBool DM_CALL InputReadProc(void* Context, int32_t UserData, void* Buffer, int32_t BytesToRead,
                                        int32_t* BytesRead);
};

}  // namespace player

/*
 * Turns calls from a decoder module into events of the player, and the handlers' results into
 * module Booleans. Answer takes the untyped context and runs a small lambda, which calls a Do...
 * bridge; the bridge goes through Fire to the event handler. Success is one bool held in Answer
 * and passed by reference down to the handler, as are the in/out values. Register gives the module
 * the same player pointer that later comes back as the context.
 */
#include "module_callbacks.h"

#include "vx_player.h"

namespace player {

namespace {

// Runs one bridge call with Success at its start value and answers it.
template <typename Call>
DmBool Answer(void* context, bool startValue, Call call) {
    // The cast below restores the type that Register passed in, a TVxPlayer*, so a pointer of
    // another type must not be registered. A null context is answered 0 before any handler runs.
    if (context == nullptr) return 0;
    bool success = startValue;
    try {
        call(*static_cast<TVxPlayer*>(context), success);
    } catch (...) {
        success = false;
    }
    return success ? 1 : 0;
}

// In/out values are the module's own variables; a module that passes no
// address gets its answer into a spare one instead of a crash.
template <typename T>
T& Target(T* address, T& spare) {
    // The result refers to spare when address is null, so spare must outlive the bridge call;
    // callers keep it as a local of the lambda making that call.
    return address != nullptr ? *address : spare;
}

}  // namespace

void ModuleCallbacks::Register(const ModuleEntryPoints& e, DmHandle handle, TVxPlayer* context) {
    e.DmSetOutCB(handle, &OutputDataProc, &OutputActionProc, context);
    e.DmSetInCB(handle, &InputOpenProc, &InputCloseProc, &InputGetSizeProc, &InputSeekProc, &InputReadProc,
                context);
}

DmBool DM_CALL ModuleCallbacks::OutputDataProc(void* SampleData, int32_t SBits, int32_t Channels, int32_t SampleRate,
                                               int32_t Size, void* Context) {
    // Starting at true, a handler that leaves the flag alone answers 1. The calls that start at
    // false answer 0 until a handler sets it.
    return Answer(Context, true, [&](TVxPlayer& p, bool& success) {
        p.DoOutput(SampleData, SBits, Channels, SampleRate, Size, success);
    });
}

DmBool DM_CALL ModuleCallbacks::OutputActionProc(DmBoolArg Init, void* Context) {
    return Answer(Context, true, [&](TVxPlayer& p, bool& success) {
        // Only the low byte of Init decides: 0x0101 starts the output, 0x0100 ends it.
        if ((Init & 0xFF) != 0) {
            p.DoOutputInit(success);
        } else {
            p.DoOutputDone(success);
        }
    });
}

DmBool DM_CALL ModuleCallbacks::InputCloseProc(void* Context, int32_t UserData) {
    return Answer(Context, true, [&](TVxPlayer& p, bool& success) { p.DoInputClose(UserData, success); });
}

DmBool DM_CALL ModuleCallbacks::InputOpenProc(void* Context, int32_t* UserData, DmBool* CanSetPos) {
    return Answer(Context, false, [&](TVxPlayer& p, bool& success) {
        int32_t spareUserData = 0;
        DmBool spareCanSetPos = 0;
        DmBool& moduleCanSetPos = Target(CanSetPos, spareCanSetPos);
        // A one-byte Boolean of the module is not a C++ bool: copy it in and out.
        bool canSetPos = moduleCanSetPos != 0;
        p.DoInputOpen(Target(UserData, spareUserData), canSetPos, success);
        // Not reached when the handler throws, so the module's variable then keeps its old value.
        // Otherwise a true flag is stored as 1, even if the module had passed in 255.
        moduleCanSetPos = canSetPos ? 1 : 0;
    });
}

DmBool DM_CALL ModuleCallbacks::InputGetSizeProc(void* Context, int32_t UserData, int32_t* Size) {
    return Answer(Context, false, [&](TVxPlayer& p, bool& success) {
        int32_t spare = 0;
        p.DoInputGetSize(UserData, Target(Size, spare), success);
    });
}

DmBool DM_CALL ModuleCallbacks::InputSeekProc(void* Context, int32_t UserData, int32_t* NewPos, int32_t SeekMode) {
    return Answer(Context, false, [&](TVxPlayer& p, bool& success) {
        int32_t spare = 0;
        // NewPos carries a value both ways; a null address reaches the handler as 0.
        p.DoInputSeek(UserData, Target(NewPos, spare), SeekMode, success);
    });
}

DmBool DM_CALL ModuleCallbacks::InputReadProc(void* Context, int32_t UserData, void* Buffer, int32_t BytesToRead,
                                              int32_t* BytesRead) {
    return Answer(Context, false, [&](TVxPlayer& p, bool& success) {
        int32_t spare = 0;
        p.DoInputRead(UserData, Buffer, BytesToRead, Target(BytesRead, spare), success);
    });
}

// --- The bridges: each fires its event, or answers False without one. ----

template <typename Event, typename... Args>
void TVxPlayer::Fire(const Event& event, bool& Success, Args&&... args) {
    // Success comes second here so that the parameter pack can be last, yet the handler receives
    // it as its final argument. Forwarding keeps references intact, so a handler's write to Size
    // reaches the variable chosen by Target.
    if (event) {
        event(*this, std::forward<Args>(args)..., Success);
    } else {
        // This overrides the start value, so an output call without a handler answers 0 although
        // its flag began as true.
        Success = false;
    }
}

void TVxPlayer::DoOutputInit(bool& Success) { Fire(OnOutputInit, Success); }
void TVxPlayer::DoOutputDone(bool& Success) { Fire(OnOutputDone, Success); }

void TVxPlayer::DoOutput(void* SampleData, std::int32_t SBits, std::int32_t Channels, std::int32_t SampleRate,
                         std::int32_t Size, bool& success) {
    Fire(OnOutput, success, SampleData, SBits, Channels, SampleRate, Size);
}

void TVxPlayer::DoInputOpen(std::int32_t& UserData, bool& CanSetPos, bool& Success) {
    Fire(OnInputOpen, Success, UserData, CanSetPos);
}

void TVxPlayer::DoInputClose(std::int32_t UserData, bool& Success) { Fire(OnInputClose, Success, UserData); }

void TVxPlayer::DoInputGetSize(std::int32_t UserData, std::int32_t& Size, bool& Success) {
    Fire(OnInputGetSize, Success, UserData, Size);
}

void TVxPlayer::DoInputSeek(std::int32_t UserData, std::int32_t& NewPos, std::int32_t SeekMode, bool& Success) {
    Fire(OnInputSeek, Success, UserData, NewPos, SeekMode);
}

void TVxPlayer::DoInputRead(std::int32_t UserData, void* Buffer, std::int32_t BytesToRead, std::int32_t& BytesRead,
                            bool& Success) {
    Fire(OnInputRead, Success, UserData, Buffer, BytesToRead, BytesRead);
}

}  // namespace player

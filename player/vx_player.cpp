// TVxPlayer: module lifetime, the stage calls and the module queries.
#include "vx_player.h"

#include "application.h"
#include "module_callbacks.h"
#include "module_result.h"

namespace player {

// The window's callback holds this and calls WndProc virtually, so an override in a derived class
// receives the messages.
TVxPlayer::TVxPlayer(TCollection* Collection)
    : TCollectionItem(Collection), window_([this](TMessage& message) { WndProc(message); }) {}

// Runs before the members are destroyed, so library_ is still loaded when the module's instance is
// torn down.
TVxPlayer::~TVxPlayer() { UnloadModule(); }

// Each failure path stores its reason before throwing; UnloadModule leaves that text alone, so it
// survives the cleanup. Stored property values are not sent from here: the stage calls and the
// setters do that.
void TVxPlayer::LoadModule() {
    UnloadModule();  // one library and one instance at a time
    loadFailureReason_.clear();
    if (!library_.Load(pathToDLL_)) {
        loadFailureReason_ = library_.error();
        throw TVxaException(errModuleLoad);
    }
    if (const char* missing = BindModuleEntryPoints(library_, entryPoints_)) {
        loadFailureReason_ = std::string("missing entry point ") + missing;
        UnloadModule();
        throw TVxaException(errModuleLoad);
    }
    moduleHandle_ = entryPoints_.DmInitModule();
    if (moduleHandle_ == nullptr) {
        loadFailureReason_ = "DmInitModule created no instance";
        UnloadModule();
        throw TVxaException(errNotInitialized);
    }
    ModuleCallbacks::Register(entryPoints_, moduleHandle_, this);
    initialized_ = true;
}

// The instance goes first because DmDeInitModule is code inside the library. Clearing the handle
// is what switches setters and text queries back to their behaviour without a module, and makes a
// second call harmless.
void TVxPlayer::UnloadModule() noexcept {
    if (moduleHandle_ != nullptr) {
        entryPoints_.DmDeInitModule(moduleHandle_);
        moduleHandle_ = nullptr;
    }
    // No bound address may outlive the library.
    entryPoints_ = ModuleEntryPoints{};
    library_.Release();
    initialized_ = false;
}

// Setting True on a loaded player does nothing, whereas LoadModule would reload. When loading
// throws, the flag stays false.
void TVxPlayer::SetInitialized(bool value) {
    if (value == initialized_) return;
    if (value) {
        LoadModule();
    } else {
        UnloadModule();
    }
}

void TVxPlayer::RequireModule() const {
    if (moduleHandle_ == nullptr) throw TVxaException(errNotInitialized);
}

// The full code is kept in lastModuleError_ before the exception narrows it to 8 bits: -1 is
// raised as 255 but still reads as -1 there.
void TVxPlayer::RaiseModuleError() {
    lastModuleError_ = entryPoints_.DmLastError(moduleHandle_);
    throw TVxaException(LowByte(lastModuleError_));
}

// Returns false instead of throwing when the module refuses with a code of 0 or below. Open and
// InitStream ignore that result, while Play uses it to stop early.
bool TVxPlayer::RunStage(DmBool result) {
    if (IsTrue(result)) return true;
    lastModuleError_ = entryPoints_.DmLastError(moduleHandle_);
    if (lastModuleError_ > 0) throw TVxaException(LowByte(lastModuleError_));
    return false;
}

// Values set before the module was loaded were only stored, so writing each field back through its
// own setter is what delivers them. A refused mode or name throws, and DmOpen is then not reached.
void TVxPlayer::Open() {
    RequireModule();
    SetInputMode(inputMode_);
    SetInputName(inputName_);
    SetOutputMode(outputMode_);
    SetOutputName(outputName_);
    try {
        SetPriority(priority_);
    } catch (const TVxaException&) {
        // A module may not support priorities; opening goes on without.
    }
    RunStage(entryPoints_.DmOpen(moduleHandle_));
}

void TVxPlayer::InitStream() {
    RequireModule();
    SetOutputDevNum(outputDevNum_);
    RunStage(entryPoints_.DmInitStream(moduleHandle_));
}

void TVxPlayer::Play() {
    RequireModule();
    // Each write sends both limits, so the module receives the pair twice.
    SetStartPos(startPos_);
    SetEndPos(endPos_);
    entryPoints_.DmSetWindow(moduleHandle_, WindowHandle());
    // The module is told to use the output callbacks only when all three output events are
    // assigned; with one or two it gets 0.
    entryPoints_.DmUseOutCB(moduleHandle_, AllOutputEventsAssigned() ? 1 : 0);
    if (!RunStage(entryPoints_.DmPlay(moduleHandle_))) return;

    bool leftRight = false;
    // Passing the answer through RunStage treats a refusal like a failed stage: the module's error
    // is read, and raised if above 0.
    if (!RunStage(CanSetVolume(leftRight) ? 1 : 0)) return;
    if (leftRight) {
        // Called for its side effect of filling volumeLow_ and volumeHigh_; the returned half is
        // not needed.
        GetVolume();
        // Write back the value just read, both halves in place.
        const std::uint32_t volume = (std::uint32_t{volumeHigh_} << 16) | volumeLow_;
        entryPoints_.DmSetVolume(moduleHandle_, volume);
    }
}

std::uint8_t TVxPlayer::GetPlayerMode() {
    RequireModule();
    return LowByte(entryPoints_.DmGetPlayerMode(moduleHandle_));
}

// The module packs both halves into 32 bits: 0x80004000 gives 0x4000 as the low half, which is
// returned, and 0x8000 as the high half. On a refusal the stored halves keep their earlier values.
std::uint16_t TVxPlayer::GetVolume() {
    RequireModule();
    std::uint32_t volume = 0;
    if (IsTrue(entryPoints_.DmGetVolume(moduleHandle_, &volume))) {
        volumeLow_ = static_cast<std::uint16_t>(volume & 0xFFFF);
        volumeHigh_ = static_cast<std::uint16_t>(volume >> 16);
        return volumeLow_;
    }
    // Only the sound device has a volume to fail on; other outputs have none.
    if (outputMode_ != omMMSystem) return 0;
    RaiseModuleError();
}

// The DmBool copy carries Flag in and out in the module's own type. Flag is written back even when
// the result is false.
bool TVxPlayer::CanSetVolume(bool& Flag) {
    RequireModule();
    DmBool flag = Flag ? 1 : 0;
    const bool result = IsTrue(entryPoints_.DmCanSetVolume(moduleHandle_, &flag));
    Flag = flag != 0;
    return result;
}

bool TVxPlayer::HasEqualizer() {
    RequireModule();
    // Starts at 0, so a module that leaves the flag untouched counts as having no equalizer.
    DmBool has = 0;
    entryPoints_.DmHasEQ(moduleHandle_, &has);  // only the flag counts
    return has != 0;
}

std::int32_t TVxPlayer::ReadModuleLastError() {
    RequireModule();
    lastModuleError_ = entryPoints_.DmLastError(moduleHandle_);
    return lastModuleError_;
}

std::int32_t TVxPlayer::GetPosition() {
    RequireModule();
    return entryPoints_.DmGetPos(moduleHandle_);
}

std::int32_t TVxPlayer::GetDuration() {
    RequireModule();
    return entryPoints_.DmGetSize(moduleHandle_);
}

std::int32_t TVxPlayer::Version() const {
    // The handle is tested first because the entry points are reset while no module is loaded.
    return moduleHandle_ != nullptr ? entryPoints_.DmGetVersion() : -1;
}

void TVxPlayer::WndProc(TMessage& Message) {
    if (Message.Msg == WM_QUERYENDSESSION) {
        Message.Result = 1;  // never object to the end of the session
        return;
    }
    try {
        Dispatch(Message);
    } catch (...) {
        // Called inside the catch block, while the exception is still current, and keeps it from
        // leaving the window's callback.
        Application().HandleException(*this);
    }
}

}  // namespace player

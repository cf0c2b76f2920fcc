/*
 * Runs a player instance as a mode machine: a guarded call asks Allowed, which holds the rule
 * table against mode_ and records errWrongMode on refusal. Open, InitStream and Play lead from
 * pmClosed through pmOpened and pmReady to pmPlaying; the derived class supplies the input and the
 * engine plays it. The playback thread shares mode_ and stores its final mode there, so Pause,
 * Resume and GetPlayerMode change it by compare-exchange.
 */
#include "module.h"

#include <algorithm>

#include "module_error.h"
#include "text_query.h"
#include "thread_priority.h"

namespace dmkit {

namespace {

// Only the low 8 bits count: 0x100 is false, 0x101 is true.
constexpr bool LowByte(DmBoolArg value) { return (value & 0xFF) != 0; }

// Keeps null apart from an empty string: Open treats a missing input name as an error unless the
// input comes from callbacks.
std::optional<std::string> CopyName(const char* name) {
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

}  // namespace

// The driver and engine are handed settings_, mode_ and lastError_, so those must stay declared
// before them in the class: members are built in declaration order and destroyed in reverse.
Module::Module(const ModeRules& rules, outdrv::DriverOptions driverOptions)
    : rules_(rules),
      driver_(settings_, lastError_, driverOptions),
      engine_(settings_, mode_, lastError_, driver_) {}

Module::~Module() { Tag = 0; }

// The handle must be read as a HandleTag first: Module has virtual functions, so its own address
// may differ from the tag's, and only the second cast adjusts for that.
Module* Module::FromHandle(DmHandle handle) {
    auto* tag = static_cast<HandleTag*>(handle);
    if (tag == nullptr || tag->Tag != DM_MODULE_TAG) return nullptr;
    return static_cast<Module*>(tag);
}

bool Module::Allowed(Op op) {
    if (rules_.Allows(op, mode_.load())) return true;
    SetError(errWrongMode);
    return false;
}

// Reports pmEnded once: the query that sees it moves the instance to pmOpened, and the next one
// returns pmOpened. If the exchange fails, it has loaded the current mode into the local, which is
// returned instead.
std::int32_t Module::GetPlayerMode() {
    std::int32_t mode = mode_.load();
    if (mode == pmEnded && mode_.compare_exchange_strong(mode, pmOpened)) return pmEnded;
    return mode;
}

// --- settings ---------------------------------------------------------------

bool Module::SetInputMode(std::int32_t mode) {
    if (!Allowed(Op::SetInputMode)) return false;
    settings_.InputMode = mode;
    return true;
}

bool Module::SetInputName(const char* name) {
    if (!Allowed(Op::SetInputName)) return false;
    settings_.InputName = CopyName(name);
    return true;
}

bool Module::SetOutputMode(std::int32_t mode) {
    if (!Allowed(Op::SetOutputMode)) return false;
    settings_.OutputMode = mode;
    return true;
}

bool Module::SetOutputName(const char* name) {
    if (!Allowed(Op::SetOutputName)) return false;
    settings_.OutputName = CopyName(name);
    return true;
}

bool Module::SetOutputDev(std::int32_t device) {
    if (!Allowed(Op::SetOutputDev)) return false;
    settings_.DeviceNumber = device;
    return true;
}

// Writes the same field as SetOutputDev; only the rule differs. By default this one also works
// after opening, the other in pmClosed alone.
bool Module::SetDevNum(std::int32_t device) {
    if (!Allowed(Op::SetDevNum)) return false;
    settings_.DeviceNumber = device;
    return true;
}

// Zero keeps the present value, so SetBuffers(8, 0) changes the count alone.
bool Module::SetBuffers(std::int32_t count, std::int32_t size) {
    if (!Allowed(Op::SetBuffers)) return false;
    if (count != 0) settings_.BufferCount = count;
    if (size != 0) settings_.BufferSize = size;
    return true;
}

// Has no mode rule, so limits can change during playback. An end of 0 means no end, and an end
// before the start is raised to it: 5000 and 3000 store 5000 and 5000.
bool Module::SetLimits(std::uint32_t start, std::uint32_t end) {
    settings_.StartLimit.store(start);
    settings_.EndLimit.store(end == 0 || end == kNoEndLimit ? kNoEndLimit : std::max(start, end));
    return true;
}

// While running, the request goes to the engine and the stored setting stays as it was; otherwise
// it is kept for Play to apply.
bool Module::SetPriority(std::int32_t priority) {
    const std::int32_t mode = mode_.load();
    if (mode == pmPlaying || mode == pmPaused) return engine_.SetPriority(priority);
    settings_.Priority = priority;
    return true;
}

bool Module::SetWindow(void* window) {
    if (!Allowed(Op::SetWindow)) return false;
    settings_.Window = window;
    return true;
}

bool Module::UseOutCB(DmBoolArg use) {
    if (!Allowed(Op::UseOutCB)) return false;
    settings_.UseOutCB.store(LowByte(use));
    return true;
}

bool Module::SetOutCB(OutputDataCallback data, OutputActionCallback action, void* context) {
    if (!Allowed(Op::SetOutCB)) return false;
    settings_.DataCallback = data;
    settings_.ActionCallback = action;
    settings_.OutUserData = context;
    return true;
}

bool Module::SetInCB(InputOpenCallback open, InputCloseCallback close, InputGetSizeCallback size,
                     InputSeekCallback seek, InputReadCallback read, void* context) {
    if (!Allowed(Op::SetInCB)) return false;
    settings_.OpenCallback = open;
    settings_.CloseCallback = close;
    settings_.GetSizeCallback = size;
    settings_.SeekCallback = seek;
    settings_.ReadCallback = read;
    settings_.InUserData = context;
    return true;
}

// --- stages and transport -------------------------------------------------------

bool Module::Open() {
    if (!Allowed(Op::Open)) return false;
    if (settings_.InputMode != imCallback && !settings_.InputName) {
        SetError(errInput);
        return false;
    }
    // Drops a pause request left from earlier, which would otherwise carry over to the next
    // playback.
    RequestPause(false);
    settings_.CanSetPos = true;  // an earlier callback stream's answer is not this input's
    // On failure a partly opened input is closed again and the mode stays pmClosed, so Open can be
    // retried. A ModuleError keeps its own code.
    try {
        OpenInput();
    } catch (const ModuleError& e) {
        if (InputIsOpen()) CloseInput();
        SetError(e.code());
        return false;
    } catch (...) {
        if (InputIsOpen()) CloseInput();
        SetError(errInput);
        return false;
    }
    mode_.store(pmOpened);
    return true;
}

bool Module::InitStream() {
    if (!Allowed(Op::InitStream)) return false;
    try {
        ReadStreamFormat();
    } catch (...) {
        SetError(errInput);
        return false;
    }
    // An unknown length is no failure: the stream still becomes ready, and the length of an
    // earlier start is cleared.
    try {
        settings_.LengthMs = DurationMs();
    } catch (...) {
        settings_.LengthMs.reset();  // known only at the end
    }
    mode_.store(pmReady);
    return true;
}

bool Module::CallbackOutputReady() {
    if (settings_.OutputMode == omCallback &&
        (settings_.DataCallback == nullptr || settings_.ActionCallback == nullptr)) {
        SetError(errNoCallback);
        return false;
    }
    return true;
}

bool Module::Play() {
    if (!Allowed(Op::Play) || !CallbackOutputReady()) return false;
    engine_.Join();  // a previous playback's thread, already past its end
    if (!engine_.Start(Source())) return false;
    engine_.SetPriority(settings_.Priority);
    // The thread stores its final mode itself, and a store here after that would turn an ended
    // playback back into pmPlaying. ModeStored tells the engine that this store is done.
    mode_.store(pmPlaying);
    engine_.ModeStored();
    return true;
}

bool Module::Pause() {
    std::int32_t mode = mode_.load();
    // The thread may store its final mode at any time: change only a running mode.
    while (mode == pmPlaying || mode == pmPaused) {
        // A failed exchange reloads mode, so the loop retries while still running and leaves once
        // the playback has ended. Pausing a paused player succeeds.
        if (mode_.compare_exchange_weak(mode, pmPaused)) {
            RequestPause(true);
            return true;
        }
    }
    SetError(errWrongMode);
    return false;
}

bool Module::Resume() {
    std::int32_t mode = mode_.load();
    while (mode == pmPlaying || mode == pmPaused) {
        if (mode_.compare_exchange_weak(mode, pmPlaying)) {
            RequestPause(false);
            return true;
        }
    }
    SetError(errWrongMode);
    return false;
}

bool Module::Stop() {
    if (!Allowed(Op::Stop)) return false;
    const std::int32_t mode = mode_.load();
    if (mode == pmPlaying || mode == pmPaused) {
        // The engine stops before pmOpened is stored, so a final mode from the thread cannot
        // replace it. This path also clears the last error, while stopping an ended playback keeps
        // it.
        engine_.Stop();
        mode_.store(pmOpened);
        SetError(errNone);
        return true;
    }
    engine_.Join();
    mode_.store(pmOpened);
    return true;
}

void Module::EndPlayback() {
    const std::int32_t mode = mode_.load();
    if (mode == pmPlaying || mode == pmPaused) {
        Stop();
    } else {
        // A thread may still need joining here: GetPlayerMode can have turned pmEnded into
        // pmOpened without waiting for it.
        engine_.Join();
    }
}

bool Module::Close() {
    // Playback must end before the input closes, because the thread reads from it.
    EndPlayback();
    if (InputIsOpen()) CloseInput();
    mode_.store(pmClosed);
    return true;
}

// An unknown length returns -1 and leaves the last error alone; other failures also set errInput.
std::int32_t Module::GetSize() {
    if (!Allowed(Op::GetSize)) return -1;
    try {
        return static_cast<std::int32_t>(DurationMs());
    } catch (const LengthUnknown&) {
        return -1;
    } catch (...) {
        SetError(errInput);
        return -1;
    }
}

std::int32_t Module::GetPos() {
    if (!Allowed(Op::GetPos)) return -1;
    try {
        const std::int32_t mode = mode_.load();
        // From the moment the playback rewinds its input it reads as ended.
        if (mode == pmEnded || engine_.Ending()) return static_cast<std::int32_t>(DurationMs());
        return static_cast<std::int32_t>(PlayingPositionMs());
    } catch (...) {
        SetError(errInput);
        return -1;
    }
}

bool Module::SetPos(std::int32_t ms) {
    if (!Allowed(Op::SetPos)) return false;
    return engine_.Seek(static_cast<std::uint32_t>(ms));
}

bool Module::CanSetPos() {
    if (!Allowed(Op::CanSetPos)) return false;
    return settings_.CanSetPos;
}

// --- records, volume, equalizer -------------------------------------------------

void Module::FillFormatInfo(void* record) {
    auto* info = static_cast<DmFormatInfo12*>(record);
    info->Channels = settings_.Channels;
    info->SampleRate = settings_.SampleRate;
    info->BitsPerSample = settings_.Bits;
}

bool Module::GetInfo1(void* record, std::uint32_t* size) {
    // The size check precedes the mode rule, so it answers in any mode. Too small a record returns
    // false with errNone, which tells it apart from errWrongMode.
    if (CheckRecordQuery(FormatInfoSize(), record, size) == RecordQuery::TooSmall) {
        SetError(errNone);
        return false;
    }
    if (!Allowed(Op::GetInfo1)) return false;
    FillFormatInfo(record);
    return true;
}

bool Module::GetInfo2(void** info) {
    if (!Allowed(Op::GetInfo2)) return false;
    if (info != nullptr) *info = ExtendedInfo();
    return true;
}

bool Module::CanSetVolume(DmBool* leftRight) {
    // Compares truth values, so a caller's flag of 5 stays 5 unless the driver's answer differs.
    const bool before = leftRight != nullptr && *leftRight != 0;
    bool lr = before;
    const bool can = driver_.CanSetOutputVolume(lr);
    // Only an answer from the device's capabilities changes the caller's flag.
    if (leftRight != nullptr && lr != before) *leftRight = lr ? 1 : 0;
    return can;
}

bool Module::GetVolume(std::uint32_t* volume) {
    std::uint32_t value = volume != nullptr ? *volume : 0;
    const bool ok = driver_.GetOutputVolume(value);
    if (ok && volume != nullptr) *volume = value;
    return ok;
}

bool Module::SetVolume(std::uint32_t volume) { return driver_.SetOutputVolume(volume); }

bool Module::HasEQ(DmBool*) { return false; }

bool Module::UseEQ(DmBoolArg) {
    SetError(errNotImplemented);
    return false;
}

bool Module::EQ(std::int32_t, std::int32_t, std::int32_t) {
    SetError(errNotImplemented);
    return false;
}

}  // namespace dmkit

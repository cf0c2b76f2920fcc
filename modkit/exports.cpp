// The 42 exports of a module, written once: check the handle, call the
// instance, and turn anything thrown into the last error. Compiled into every
// module library, which supplies ThisModuleIdentity and CreateModule.
#include <new>

#include "dmod.h"
#include "module.h"
#include "module_error.h"
#include "module_identity.h"
#include "text_query.h"

using dmkit::Module;

namespace {

// Runs op on the instance behind handle. A bad handle answers badResult and
// sets nothing; a failure thrown inside answers badResult with its code.
template <typename Result, typename Op>
Result OnInstance(DmHandle handle, Result badResult, Op&& op) noexcept {
    // A bad handle has no instance that could hold an error, so the caller sees only badResult.
    Module* module = Module::FromHandle(handle);
    if (module == nullptr) return badResult;
    // A ModuleError keeps its own code, a failed allocation becomes errNoMemory and the rest
    // errInternal. The function is noexcept, so an exception that got past these handlers would
    // end the process instead of reaching the C caller.
    try {
        return op(*module);
    } catch (const dmkit::ModuleError& e) {
        module->SetError(e.code());
    } catch (const std::bad_alloc&) {
        module->SetError(errNoMemory);
    } catch (...) {
        module->SetError(errInternal);
    }
    return badResult;
}

DmBool B(bool value) { return value ? 1 : 0; }

// For exports that answer yes or no: a bad handle, a thrown failure and a plain false all come
// back as 0. Only the throw stores an error here; with a plain false, whatever op itself recorded
// stands.
template <typename Op>
DmBool OnInstanceBool(DmHandle handle, Op&& op) noexcept {
    return OnInstance<DmBool>(handle, 0, [&](Module& m) { return B(op(m)); });
}

// The table is optional, and so are the entries used here. An export must test both pointers
// before the call, as DmSetInputMode does.
const dmkit::HandleFreeExports* HandleFree() { return dmkit::ThisModuleIdentity().handleFree; }

// Finishes a call answered without an instance. The result goes back whatever the handle is, so
// such an export can answer true for a bad handle; only storing the error needs an instance.
// errNone leaves an earlier error in place.
DmBool Answer(DmHandle handle, dmkit::HandleFreeAnswer answer) {
    if (answer.error != errNone) {
        if (Module* module = Module::FromHandle(handle)) module->SetError(answer.error);
    }
    return B(answer.result);
}

}  // namespace

extern "C" {

DM_EXPORT_ATTR DmHandle DM_CALL DmInitModule(void) {
    // No instance exists yet to keep an error, so a throw and a null from CreateModule both come
    // out as a null handle. A handle that is returned must later go to DmDeInitModule, which
    // deletes the instance.
    try {
        Module* module = dmkit::CreateModule();
        return module != nullptr ? module->handle() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

DM_EXPORT_ATTR DmBool DM_CALL DmDeInitModule(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) {
        // Close runs while the object is still whole, so virtual calls reach the derived class. If
        // it throws, the delete is skipped and OnInstance stores the code in the instance, which
        // still exists.
        m.Close();
        // Nothing may touch m after this; OnInstance only passes the result on.
        delete &m;
        return true;
    });
}

// Needs no handle: the version belongs to the library, so a host can ask before DmInitModule.
DM_EXPORT_ATTR int32_t DM_CALL DmGetVersion(void) { return dmkit::ThisModuleIdentity().version; }

// The three text exports also read the identity alone and share AnswerTextQuery, so they treat
// Buffer and Size alike.
DM_EXPORT_ATTR DmBool DM_CALL DmGetName(char* Buffer, uint32_t* Size) {
    return B(dmkit::AnswerTextQuery(dmkit::ThisModuleIdentity().name, Buffer, Size));
}

DM_EXPORT_ATTR DmBool DM_CALL DmGetExts(char* Buffer, uint32_t* Size) {
    return B(dmkit::AnswerTextQuery(dmkit::ThisModuleIdentity().extensions, Buffer, Size));
}

DM_EXPORT_ATTR DmBool DM_CALL DmGetAbout(char* Buffer, uint32_t* Size) {
    return B(dmkit::AnswerTextQuery(dmkit::ThisModuleIdentity().about, Buffer, Size));
}

DM_EXPORT_ATTR int32_t DM_CALL DmLastError(DmHandle H) {
    // A bad handle answers -1 here, while the yes-or-no exports that go through OnInstanceBool
    // answer it with 0.
    return OnInstance<int32_t>(H, -1, [](Module& m) { return m.TakeError(); });
}

DM_EXPORT_ATTR int32_t DM_CALL DmGetPlayerMode(DmHandle H) {
    return OnInstance<int32_t>(H, -1, [](Module& m) { return m.GetPlayerMode(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetInputMode(DmHandle H, int32_t Mode) {
    // When the table has an entry, it replaces the instance call completely: m.SetInputMode does
    // not run, and the handle is used only to store an error. DmSetPriority, DmHasEQ, DmUseEQ and
    // DmEQ work the same way.
    if (const auto* unchecked = HandleFree(); unchecked && unchecked->SetInputMode) return Answer(H, unchecked->SetInputMode(Mode));
    return OnInstanceBool(H, [&](Module& m) { return m.SetInputMode(Mode); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetInputName(DmHandle H, const char* Name) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetInputName(Name); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetOutputMode(DmHandle H, int32_t Mode) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetOutputMode(Mode); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetOutputName(DmHandle H, const char* Name) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetOutputName(Name); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetOutputDev(DmHandle H, int32_t Device) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetOutputDev(Device); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetDevNum(DmHandle H, int32_t Device) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetDevNum(Device); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetBuffers(DmHandle H, int32_t Count, int32_t Size) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetBuffers(Count, Size); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetLimits(DmHandle H, uint32_t Start, uint32_t End) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetLimits(Start, End); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetPriority(DmHandle H, int32_t Priority) {
    if (const auto* unchecked = HandleFree(); unchecked && unchecked->SetPriority) return Answer(H, unchecked->SetPriority(Priority));
    return OnInstanceBool(H, [&](Module& m) { return m.SetPriority(Priority); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetWindow(DmHandle H, void* Window) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetWindow(Window); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmUseOutCB(DmHandle H, DmBoolArg Use) {
    return OnInstanceBool(H, [&](Module& m) { return m.UseOutCB(Use); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetOutCB(DmHandle H, OutputDataCallback Data, OutputActionCallback Action,
                                         void* CallbackContext) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetOutCB(Data, Action, CallbackContext); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetInCB(DmHandle H, InputOpenCallback Open, InputCloseCallback Close,
                                        InputGetSizeCallback GetSize, InputSeekCallback Seek,
                                        InputReadCallback Read, void* CallbackContext) {
    // CallerInput accepts a missing Seek when seeking is optional, but throws errNoCallback
    // without Open, GetSize or Read once the stream is opened.
    return OnInstanceBool(H, [&](Module& m) {
        return m.SetInCB(Open, Close, GetSize, Seek, Read, CallbackContext);
    });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetExtras(DmHandle H, int32_t) {
    // The value is ignored; the answer only tells whether the handle is good.
    return OnInstanceBool(H, [](Module&) { return true; });
}

DM_EXPORT_ATTR DmBool DM_CALL DmOpen(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.Open(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmInitStream(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.InitStream(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmPlay(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.Play(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmPause(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.Pause(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmResume(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.Resume(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmStop(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.Stop(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmClose(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.Close(); });
}

DM_EXPORT_ATTR int32_t DM_CALL DmGetSize(DmHandle H) {
    // A bad handle and a thrown failure both give -1; only the second stores an error.
    return OnInstance<int32_t>(H, -1, [](Module& m) { return m.GetSize(); });
}

DM_EXPORT_ATTR int32_t DM_CALL DmGetPos(DmHandle H) {
    return OnInstance<int32_t>(H, -1, [](Module& m) { return m.GetPos(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetPos(DmHandle H, int32_t Position) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetPos(Position); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmCanSetPos(DmHandle H) {
    return OnInstanceBool(H, [](Module& m) { return m.CanSetPos(); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmCanPause(DmHandle H) {
    // Answers true for a good handle in any state, without asking the instance.
    return OnInstanceBool(H, [](Module&) { return true; });
}

DM_EXPORT_ATTR DmBool DM_CALL DmGetInfo1(DmHandle H, void* Record, uint32_t* Size) {
    return OnInstanceBool(H, [&](Module& m) { return m.GetInfo1(Record, Size); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmGetInfo2(DmHandle H, void** Info) {
    return OnInstanceBool(H, [&](Module& m) { return m.GetInfo2(Info); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmCanSetVolume(DmHandle H, DmBool* LeftRight) {
    return OnInstanceBool(H, [&](Module& m) { return m.CanSetVolume(LeftRight); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmGetVolume(DmHandle H, uint32_t* Volume) {
    return OnInstanceBool(H, [&](Module& m) { return m.GetVolume(Volume); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmSetVolume(DmHandle H, uint32_t Volume) {
    return OnInstanceBool(H, [&](Module& m) { return m.SetVolume(Volume); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmHasEQ(DmHandle H, DmBool* Has) {
    // The table entry gets the caller's Has pointer as it came, null included.
    if (const auto* unchecked = HandleFree(); unchecked && unchecked->HasEQ) return Answer(H, unchecked->HasEQ(Has));
    return OnInstanceBool(H, [&](Module& m) { return m.HasEQ(Has); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmUseEQ(DmHandle H, DmBoolArg Use) {
    if (const auto* unchecked = HandleFree(); unchecked && unchecked->UseEQ) return Answer(H, unchecked->UseEQ(Use));
    return OnInstanceBool(H, [&](Module& m) { return m.UseEQ(Use); });
}

DM_EXPORT_ATTR DmBool DM_CALL DmEQ(DmHandle H, int32_t Band, int32_t Gain, int32_t Reserved) {
    // Band, Gain and Reserved pass unaltered on both paths; no range is checked at this level.
    if (const auto* unchecked = HandleFree(); unchecked && unchecked->EQ) return Answer(H, unchecked->EQ(Band, Gain, Reserved));
    return OnInstanceBool(H, [&](Module& m) { return m.EQ(Band, Gain, Reserved); });
}

}  // extern "C"

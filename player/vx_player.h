// TVxPlayer drives one decoder module for an application: it loads the
// library named by PathToDLL, binds its exports by name, creates one module
// instance, forwards its property values, runs open, stream initialisation
// and playback, and raises every refusal as a TVxaException carrying the
// module's error code. It keeps no copy of the module's playback state:
// GetPlayerMode asks the module.
//
// Threads: operations and property accesses belong to the thread that
// created the player. The module calls the event bridges (Do...) from its own
// threads during playback; handlers run there, unsynchronised with the
// player's thread.
#pragma once

#include <cstdint>
#include <string>

#include "collection.h"
#include "dmod.h"
#include "dynlib.h"
#include "entry_points.h"
#include "hidden_window.h"
#include "player_events.h"
#include "vxa_exception.h"

namespace player {

struct ModuleCallbacks;

class TVxPlayer : public TCollectionItem {
public:
    // Owned by Collection when one is given (then allocate with new).
    explicit TVxPlayer(TCollection* Collection = nullptr);
    ~TVxPlayer() override;

    // --- Module lifetime -------------------------------------------------
    // Loads PathToDLL, binds the 41 exports, creates the instance and hands
    // it the seven callbacks. Code 10 when the library or an export is
    // missing (LoadFailureReason says which), 11 when the module creates no
    // instance; a failed load holds nothing. A module already loaded is
    // unloaded first.
    void LoadModule();
    // Destroys the instance and releases the library; idempotent.
    void UnloadModule() noexcept;

    // --- Stages (code 11 without a module) --------------------------------
    // A refused stage raises the module's code only when it is above 0;
    // otherwise the stage returns normally with LastModuleError 0.
    void Open();        // re-sends modes, names and Priority, then DmOpen
    void InitStream();  // re-sends OutputDevNum, then DmInitStream
    void Play();        // re-sends the limits, window and output tap, DmPlay, volume

    std::uint8_t GetPlayerMode();
    // The left (low) half of the module's volume; both halves are kept for
    // the write-back in Play.
    std::uint16_t GetVolume();
    // The module fills Flag (left and right apart).
    bool CanSetVolume(bool& Flag);
    bool HasEqualizer();
    // Reads and clears the module's last error (DmLastError) and keeps it in
    // LastModuleError. A host calls it after playback ended to learn whether
    // the playback thread failed: the end is reported as pmEnded either way.
    std::int32_t ReadModuleLastError();
    // Position and duration of the playing stream in milliseconds (DmGetPos,
    // DmGetSize), for a progress display; -1 when the module cannot tell.
    // Call them only while the module plays: in another mode the module
    // records a wrong-mode error.
    std::int32_t GetPosition();
    std::int32_t GetDuration();

    // --- Properties ---------------------------------------------------------
    // Forwarded writes: sent to a loaded module first and stored only when it
    // accepts (a refusal raises its code, 0 included); only stored while no
    // module is loaded.
    TVxaInputMode InputMode() const { return inputMode_; }
    void SetInputMode(TVxaInputMode value);
    const std::string& InputName() const { return inputName_; }
    void SetInputName(std::string value);
    TVxaOutputMode OutputMode() const { return outputMode_; }
    void SetOutputMode(TVxaOutputMode value);
    const std::string& OutputName() const { return outputName_; }
    void SetOutputName(std::string value);
    std::int32_t StartPos() const { return startPos_; }
    void SetStartPos(std::int32_t value);
    std::int32_t EndPos() const { return endPos_; }
    void SetEndPos(std::int32_t value);
    std::int32_t Priority() const { return priority_; }
    void SetPriority(std::int32_t value);
    std::int32_t BuffersCount() const { return buffersCount_; }
    void SetBuffersCount(std::int32_t value);
    std::int32_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(std::int32_t value);
    std::int32_t OutputDevNum() const { return outputDevNum_; }
    void SetOutputDevNum(std::int32_t value);

    // Stored only; used by the next LoadModule.
    const std::string& PathToDLL() const { return pathToDLL_; }
    void SetPathToDLL(std::string value) { pathToDLL_ = std::move(value); }

    // Texts asked of the module; they never raise.
    std::string ModuleName() const;
    void SetModuleName(std::string value) { moduleNameText_ = std::move(value); }  // kept, no effect
    std::string About() const;
    std::string Extensions() const;
    std::int32_t Version() const;  // -1 without a module

    bool Initialized() const { return initialized_; }
    void SetInitialized(bool value);  // True loads, False unloads
    bool UseEqualizer() const { return useEqualizer_; }
    void SetUseEqualizer(bool value);

    // --- State a host may read ----------------------------------------------
    std::int32_t LastModuleError() const { return lastModuleError_; }
    const std::string& LoadFailureReason() const { return loadFailureReason_; }
    DmHandle ModuleHandle() const { return moduleHandle_; }
    void* WindowHandle() const { return window_.Handle(); }

    // --- Events ---------------------------------------------------------------
    TVxaOutputActionEvent OnOutputInit;
    TVxaOutputActionEvent OnOutputDone;
    TVxaOutputEvent OnOutput;
    TInputOpenEvent OnInputOpen;
    TInputCloseEvent OnInputClose;
    TInputGetSizeEvent OnInputGetSize;
    TInputSeekEvent OnInputSeek;
    TInputReadEvent OnInputRead;

protected:
    // The hidden window's message method: WM_QUERYENDSESSION answers 1; any
    // other message goes to Dispatch, and what that throws goes to the
    // application's exception handler.
    virtual void WndProc(TMessage& Message);

    // Event bridges: fire the event with this player as Sender; an unassigned
    // event sets Success to False. Override to handle callbacks without events.
    virtual void DoOutputInit(bool& Success);
    virtual void DoOutputDone(bool& Success);
    virtual void DoOutput(void* SampleData, std::int32_t SBits, std::int32_t Channels, std::int32_t SampleRate,
                          std::int32_t Size, bool& success);
    virtual void DoInputOpen(std::int32_t& UserData, bool& CanSetPos, bool& Success);
    virtual void DoInputClose(std::int32_t UserData, bool& Success);
    virtual void DoInputGetSize(std::int32_t UserData, std::int32_t& Size, bool& Success);
    virtual void DoInputSeek(std::int32_t UserData, std::int32_t& NewPos, std::int32_t SeekMode, bool& Success);
    virtual void DoInputRead(std::int32_t UserData, void* Buffer, std::int32_t BytesToRead, std::int32_t& BytesRead,
                             bool& Success);

private:
    friend struct ModuleCallbacks;

    void RequireModule() const;
    [[noreturn]] void RaiseModuleError();
    bool RunStage(DmBool result);
    template <typename T, typename Send>
    void Forward(T& field, T value, Send send);
    template <typename Event, typename... Args>
    void Fire(const Event& event, bool& Success, Args&&... args);
    std::string QueryText(DmTextFn query, const char* withoutModule, const char* refused) const;
    bool AllOutputEventsAssigned() const { return OnOutput && OnOutputInit && OnOutputDone; }

    std::string moduleNameText_;
    std::uint16_t volumeLow_ = 0;
    std::uint16_t volumeHigh_ = 0;
    std::int32_t outputDevNum_ = 0;
    std::string pathToDLL_;
    std::int32_t lastModuleError_ = 0;
    platform::DynamicLibrary library_;
    DmHandle moduleHandle_ = nullptr;
    HiddenWindow window_;
    ModuleEntryPoints entryPoints_;
    std::int32_t startPos_ = 0;
    std::int32_t endPos_ = 0;
    std::int32_t priority_ = 0;
    std::int32_t bufferSize_ = 16384;
    TVxaInputMode inputMode_ = imFile;
    std::string inputName_;
    TVxaOutputMode outputMode_ = omMMSystem;
    std::string outputName_;
    std::int32_t buffersCount_ = 8;
    bool initialized_ = false;
    bool useEqualizer_ = false;
    std::string loadFailureReason_;
};

}  // namespace player

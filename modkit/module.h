// The instance behind a module handle, shared by every module: player mode,
// last error, settings with their mode rules, and playback through the
// engine. A module derives from it and supplies its input (open, read the
// format, close, durations) and its stream source.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dmod.h"
#include "mode_rules.h"
#include "output_driver.h"
#include "playback_engine.h"
#include "stream_settings.h"

namespace dmkit {

// The first word a handle points at. Kept apart from the polymorphic module
// so that the tag sits at the handle's address.
struct HandleTag {
    std::uint32_t Tag = DM_MODULE_TAG;
};

class Module : public HandleTag {
public:
    explicit Module(const ModeRules& rules = DefaultModeRules(),
                    outdrv::DriverOptions driverOptions = {});
    virtual ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    static Module* FromHandle(DmHandle handle);  // null unless the tag is there
    DmHandle handle() { return static_cast<HandleTag*>(this); }

    // Last error and mode.
    void SetError(std::int32_t code) { lastError_.store(code); }
    std::int32_t TakeError() { return lastError_.exchange(errNone); }
    std::int32_t PeekError() const { return lastError_.load(); }
    std::int32_t Mode() const { return mode_.load(); }
    std::int32_t GetPlayerMode();

    // Settings.
    bool SetInputMode(std::int32_t mode);
    bool SetInputName(const char* name);
    virtual bool SetOutputMode(std::int32_t mode);
    bool SetOutputName(const char* name);
    bool SetOutputDev(std::int32_t device);
    bool SetDevNum(std::int32_t device);
    bool SetBuffers(std::int32_t count, std::int32_t size);
    bool SetLimits(std::uint32_t start, std::uint32_t end);
    bool SetPriority(std::int32_t priority);
    bool SetWindow(void* window);
    bool UseOutCB(DmBoolArg use);
    bool SetOutCB(OutputDataCallback data, OutputActionCallback action, void* context);
    bool SetInCB(InputOpenCallback open, InputCloseCallback close, InputGetSizeCallback size,
                 InputSeekCallback seek, InputReadCallback read, void* context);

    // Stages and transport. A module that plays without the engine (on a
    // reader's threads) overrides Play, Stop, SetPos and RequestPause.
    virtual bool Open();
    bool InitStream();
    virtual bool Play();
    bool Pause();
    bool Resume();
    virtual bool Stop();
    bool Close();
    std::int32_t GetSize();
    std::int32_t GetPos();
    virtual bool SetPos(std::int32_t ms);
    bool CanSetPos();

    // Records, volume, equalizer.
    bool GetInfo1(void* record, std::uint32_t* size);
    bool GetInfo2(void** info);
    bool CanSetVolume(DmBool* leftRight);
    bool GetVolume(std::uint32_t* volume);
    bool SetVolume(std::uint32_t volume);
    virtual bool HasEQ(DmBool* has);
    virtual bool UseEQ(DmBoolArg use);
    virtual bool EQ(std::int32_t, std::int32_t, std::int32_t);

    StreamSettings& settings() { return settings_; }
    outdrv::OutputDriver& driver() { return driver_; }

protected:
    // The module's input. OpenInput and ReadStreamFormat throw ModuleError
    // (or any exception, counted as errInput) on failure.
    virtual void OpenInput() = 0;
    virtual void ReadStreamFormat() = 0;  // format into settings, input at the start of the data
    virtual void CloseInput() = 0;
    virtual bool InputIsOpen() const = 0;
    virtual std::uint32_t DurationMs() = 0;        // caller's thread, pmReady and above
    virtual std::uint32_t PlayingPositionMs() = 0; // caller's thread, while playing
    virtual StreamSource& Source() = 0;            // the engine's view of the input

    virtual std::uint32_t FormatInfoSize() const { return sizeof(DmFormatInfo12); }
    virtual void FillFormatInfo(void* record);
    virtual void* ExtendedInfo() { return nullptr; }

    // Ends any playback and waits for the thread; used by Close and the destructor.
    void EndPlayback();
    bool Allowed(Op op);  // sets errWrongMode when refused
    // False with errNoCallback when the callback output lacks a callback.
    bool CallbackOutputReady();
    // Sets or clears the pause request that the playback honours between blocks.
    virtual void RequestPause(bool pause) { engine_.RequestPause(pause); }

    StreamSettings settings_;
    std::atomic<std::int32_t> mode_{pmClosed};
    std::atomic<std::int32_t> lastError_{errNone};

private:
    const ModeRules rules_;
    outdrv::OutputDriver driver_;
    PlaybackEngine engine_;
};

}  // namespace dmkit

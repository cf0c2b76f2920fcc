// A decoder module for the converter tests, built on the shared module code
// like the real modules: it reads a stream script (stream_script.h) instead
// of an audio format, so that a test can make it deliver a known PCM stream,
// refuse a file, end a playback with an error after data, or play slowly.
// Built in several variants that differ in name and claimed extensions, and
// one that gives out a single instance to every DmInitModule while it lives.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "module.h"
#include "module_error.h"
#include "module_identity.h"
#include "stream_script.h"

namespace {

struct Script {
    std::uint32_t rate = 44100;
    std::uint32_t channels = 2;
    std::uint64_t frames = 0;
    std::int64_t durationMs = -1;
    std::int32_t refuseOpen = 0;
    bool refuseInit = false;
    std::int32_t endError = 0;
    std::uint32_t paceMs = 0;
    std::uint64_t seekDrift = 0;
};

// The word after the command names this module, or there is none.
bool ForThisModule(std::istringstream& words) {
    std::string module;
    std::getline(words >> std::ws, module);
    return module.empty() || module == dmkit::ThisModuleIdentity().name;
}

Script ReadScript(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != stream_script::kMagicLine) {
        throw dmkit::ModuleError(errInput, "not a stream script");
    }
    Script s;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "rate") words >> s.rate;
        if (command == "channels") words >> s.channels;
        if (command == "frames") words >> s.frames;
        if (command == "duration") words >> s.durationMs;
        if (command == "end-error") words >> s.endError;
        if (command == "pace") words >> s.paceMs;
        if (command == "seek-drift") words >> s.seekDrift;
        if (command == "refuse") {
            std::string stage;
            words >> stage;
            std::int32_t code = errInput;
            if (stage == "open") words >> code;
            if (!ForThisModule(words)) continue;
            if (stage == "open") s.refuseOpen = code;
            if (stage == "init") s.refuseInit = true;
        }
    }
    if (s.rate == 0 || s.channels == 0) throw dmkit::ModuleError(errInput, "no format");
    return s;
}

class ScriptSource final : public dmkit::StreamSource {
public:
    ScriptSource(const Script& script, dmkit::Module& module) : script_(script), module_(module) {}

    std::uint32_t NextBlockSize(std::uint32_t maxBlock) override {
        const std::uint32_t frameBytes = script_.channels * 2;
        const std::uint64_t left = script_.frames - frame_;
        // The playback ends with the script's error, as a failing decoder ends it.
        if (left == 0 && script_.endError != 0) module_.SetError(script_.endError);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, maxBlock / frameBytes) * frameBytes);
    }
    std::uint32_t PositionMs() override { return static_cast<std::uint32_t>(frame_ * 1000 / script_.rate); }
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size) override {
        const std::uint64_t count = std::min<std::uint64_t>(size / (script_.channels * 2), script_.frames - frame_);
        const std::string bytes = stream_script::PcmBytes(frame_, count, script_.channels);
        std::copy(bytes.begin(), bytes.end(), buffer);
        frame_ += count;
        if (script_.paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script_.paceMs));
        return static_cast<std::uint32_t>(bytes.size());
    }
    bool SeekMs(std::uint32_t ms) override {
        const std::uint64_t frame = static_cast<std::uint64_t>(ms) * script_.rate / 1000 + script_.seekDrift;
        if (frame > script_.frames) return false;
        frame_ = frame;
        return true;
    }
    void Rewind() override { frame_ = 0; }

private:
    const Script& script_;
    dmkit::Module& module_;
    std::uint64_t frame_ = 0;
};

class ScriptModule;

// The shared variant's instance while it lives: every DmInitModule answers it.
ScriptModule* sharedInstance = nullptr;

class ScriptModule final : public dmkit::Module {
public:
    ScriptModule() : dmkit::Module(dmkit::DefaultModeRules(), FullSpeed()), source_(script_, *this) {}
    ~ScriptModule() override {
        Close();
        if (sharedInstance == this) sharedInstance = nullptr;
    }

protected:
    void OpenInput() override {
        script_ = ReadScript(settings_.InputName.value_or(""));
        if (script_.refuseOpen != 0) throw dmkit::ModuleError(script_.refuseOpen, "refused by the script");
        open_ = true;
    }
    void ReadStreamFormat() override {
        if (script_.refuseInit) throw dmkit::ModuleError(errInput, "refused by the script");
        settings_.SampleRate = script_.rate;
        settings_.Channels = script_.channels;
        settings_.Bits = 16;
        source_.Rewind();
    }
    void CloseInput() override { open_ = false; }
    bool InputIsOpen() const override { return open_; }
    std::uint32_t DurationMs() override {
        if (script_.durationMs >= 0) return static_cast<std::uint32_t>(script_.durationMs);
        return static_cast<std::uint32_t>(script_.frames * 1000 / script_.rate);
    }
    std::uint32_t PlayingPositionMs() override { return settings_.Position.load(); }
    dmkit::StreamSource& Source() override { return source_; }

private:
    static outdrv::DriverOptions FullSpeed() {
        outdrv::DriverOptions options;
        options.filePausePerBlock = std::chrono::milliseconds{0};
        return options;
    }

    Script script_;
    ScriptSource source_;
    bool open_ = false;
};

}  // namespace

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const std::string extensions = [] {
        std::string text = STREAM_SCRIPT_EXTENSIONS;
        std::replace(text.begin(), text.end(), ',', ';');
        return text;
    }();
    static const ModuleIdentity identity{STREAM_SCRIPT_NAME, extensions, "Stream scripts for the converter tests", 1};
    return identity;
}

Module* CreateModule() {
    if (!STREAM_SCRIPT_SHARED_INSTANCE) return new (std::nothrow) ScriptModule();
    // Unguarded, as such a module is written: it expects one caller.
    if (sharedInstance == nullptr) sharedInstance = new (std::nothrow) ScriptModule();
    return sharedInstance;
}

}  // namespace dmkit

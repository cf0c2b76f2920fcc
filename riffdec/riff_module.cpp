// The wave module: RIFF/WAVE (PCM) files to the sound device, a WAV file or
// the caller's callbacks, at the documented pace of one block per 20 ms for
// file output.
#include <new>

#include "module.h"
#include "module_error.h"
#include "module_identity.h"
#include "wave_input.h"

namespace riffdec {

class RiffModule final : public dmkit::Module {
public:
    RiffModule() : input_(settings_) {}
    ~RiffModule() override { Close(); }

protected:
    void OpenInput() override { input_.Open(); }

    void ReadStreamFormat() override {
        if (!input_.ParseWaveHeader()) throw dmkit::ModuleError(errInput, "not a PCM wave stream");
        input_.Rewind();
    }

    void CloseInput() override { input_.Close(); }
    bool InputIsOpen() const override { return input_.IsOpen(); }
    std::uint32_t DurationMs() override { return BytesToMs(input_.Size(), settings_); }
    std::uint32_t PlayingPositionMs() override { return BytesToMs(input_.Tell(), settings_); }
    dmkit::StreamSource& Source() override { return input_; }

private:
    WaveInput input_;
};

}  // namespace riffdec

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const ModuleIdentity identity{
        "Wave Audio",
        "*.wav",
        "Wave Audio decoder module\n"
        "Plays and converts PCM RIFF/WAVE files\n"
        "\n"
        "Copyright 1998-2000 The dmod project\n"
        "https://dmod.example.org/",
        120,
    };
    return identity;
}

Module* CreateModule() { return new (std::nothrow) riffdec::RiffModule(); }

}  // namespace dmkit

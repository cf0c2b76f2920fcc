// The wave module's instance: the shared module behaviour over a WaveInput.
#pragma once

#include "module.h"
#include "wave_input.h"

namespace riffdec {

class RiffModule final : public dmkit::Module {
public:
    RiffModule() : input_(settings_) {}
    ~RiffModule() override { Close(); }

    WaveInput& input() { return input_; }

protected:
    void OpenInput() override { input_.Open(); }
    void ReadStreamFormat() override;
    void CloseInput() override { input_.Close(); }
    bool InputIsOpen() const override { return input_.IsOpen(); }
    std::uint32_t DurationMs() override { return BytesToMs(input_.Size(), settings_); }
    std::uint32_t PlayingPositionMs() override { return BytesToMs(input_.Tell(), settings_); }
    dmkit::StreamSource& Source() override { return input_; }

private:
    WaveInput input_;
};

}  // namespace riffdec

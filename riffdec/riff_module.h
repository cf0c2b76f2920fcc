// The wave module's instance: the shared module behaviour over a WaveInput.
#pragma once

#include "module.h"
#include "wave_input.h"

namespace riffdec {

class RiffModule final : public dmkit::Module {
public:
    // input_ keeps references to the inherited settings_ and lastError_, which are constructed
    // before it and outlive it.
    RiffModule() : input_(settings_, lastError_) {}
    // Close has to run here: in the base destructor input_ is already gone and virtual calls no
    // longer reach this class's overrides.
    ~RiffModule() override { Close(); }

    WaveInput& input() { return input_; }

protected:
    void OpenInput() override { input_.Open(); }
    void ReadStreamFormat() override;
    void CloseInput() override { input_.Close(); }
    bool InputIsOpen() const override { return input_.IsOpen(); }
    std::uint32_t DurationMs() override { return input_.DurationMs(); }
    std::uint32_t PlayingPositionMs() override { return input_.PositionMs(); }
    dmkit::StreamSource& Source() override { return input_; }

private:
    WaveInput input_;
};

}  // namespace riffdec

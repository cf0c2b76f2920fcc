// The Ogg Vorbis module's instance: the shared module behaviour over a
// VorbisInput, with a 16-byte format record (channels, nominal bit rate,
// rate, bits) and the comments' text fields behind DmGetInfo2.
#pragma once

#include "module.h"
#include "vorbis_input.h"

namespace vorbdec {

class VorbisModule final : public dmkit::Module {
public:
    VorbisModule();
    ~VorbisModule() override { Close(); }

    VorbisInput& input() { return input_; }
    const DmTextInfo& textInfo() const { return text_; }

protected:
    void OpenInput() override;
    void ReadStreamFormat() override;
    void CloseInput() override { input_.Close(); }
    bool InputIsOpen() const override { return input_.IsOpen(); }
    std::uint32_t DurationMs() override { return input_.DurationMs(); }
    // The engine stores the position before each block; the decoder itself
    // belongs to the playback thread.
    std::uint32_t PlayingPositionMs() override { return settings_.Position.load(); }
    dmkit::StreamSource& Source() override { return input_; }
    std::uint32_t FormatInfoSize() const override { return sizeof(DmFormatInfo16); }
    void FillFormatInfo(void* record) override;
    void* ExtendedInfo() override { return &text_; }

private:
    VorbisInput input_;
    DmTextInfo text_{};
};

}  // namespace vorbdec

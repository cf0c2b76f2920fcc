// A module over an input that decodes on the playback thread: the input is
// the engine's stream source, the format record has 16 bytes (channels, bit
// rate, rate, bits) and the input's tags fill the text fields behind
// DmGetInfo2. Conversions to a file run at full speed. A module supplies its
// Input and says how its tags and bit rate are read.
//
// Input: constructed from (StreamSettings&, std::atomic<std::int32_t>& last
// error); Open, StartDecoder (stores the format in the settings), Close,
// IsOpen, DecoderStarted, DurationMs.
#pragma once

#include <cstdint>

#include "module.h"

namespace dmkit {

template <class Input>
class DecoderModule : public Module {
public:
    DecoderModule() : Module(DefaultModeRules(), outdrv::FullSpeedFileOutput()), input_(settings_, lastError_) {}
    ~DecoderModule() override { Close(); }

    Input& input() { return input_; }
    const DmTextInfo& textInfo() const { return text_; }

protected:
    // The text fields of the stream whose decoder just started.
    virtual void FillTexts(DmTextInfo& text) = 0;
    // The bit rate of the stream whose decoder runs.
    virtual std::uint32_t BitRate() = 0;

    void OpenInput() override {
        text_ = DmTextInfo{};
        input_.Open();
    }
    void ReadStreamFormat() override {
        text_ = DmTextInfo{};
        input_.StartDecoder();
        FillTexts(text_);
    }
    void CloseInput() override { input_.Close(); }
    bool InputIsOpen() const override { return input_.IsOpen(); }
    std::uint32_t DurationMs() override { return input_.DurationMs(); }
    // The engine stores the position before each block; the decoder itself
    // belongs to the playback thread.
    std::uint32_t PlayingPositionMs() override { return settings_.Position.load(); }
    StreamSource& Source() override { return input_; }
    std::uint32_t FormatInfoSize() const override { return sizeof(DmFormatInfo16); }
    void FillFormatInfo(void* record) override {
        auto* info = static_cast<DmFormatInfo16*>(record);
        info->Channels = settings_.Channels;
        info->BitRate = input_.DecoderStarted() ? BitRate() : 0;
        info->SampleRate = settings_.SampleRate;
        info->BitsPerSample = settings_.Bits;
    }
    void* ExtendedInfo() override { return &text_; }

    Input input_;

private:
    DmTextInfo text_{};
};

}  // namespace dmkit

// The FFmpeg module's instance: the shared module behaviour over a
// MediaInput, with a 16-byte format record (channels, bit rate, rate, bits)
// and the container's tags behind DmGetInfo2.
//
// The PCM is what ffmpeg writes for the first audio stream it picks: 16 bits
// for lossy sources; a lossless source deeper than 16 bits keeps its depth
// (24, or 32 for 32-bit and float samples). Every channel comes out, in WAV
// order; the sound device takes at most 8 and refuses more when the
// playback starts (errOutput), a file or the caller's callbacks take them all.
#pragma once

#include "media_input.h"
#include "module.h"

namespace ffdec {

class FfmpegModule final : public dmkit::Module {
public:
    FfmpegModule();
    ~FfmpegModule() override { Close(); }

    MediaInput& input() { return input_; }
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
    MediaInput input_;
    DmTextInfo text_{};
};

}  // namespace ffdec

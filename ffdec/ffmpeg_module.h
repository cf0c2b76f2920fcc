// The FFmpeg module's instance: the shared decoder module over a
// MediaInput, with the container's tags behind DmGetInfo2.
//
// The PCM is what ffmpeg writes for the first audio stream it picks: 16 bits
// for lossy sources; a lossless source deeper than 16 bits keeps its depth
// (24, or 32 for 32-bit and float samples). Every channel comes out, in WAV
// order; the sound device takes at most 8 and refuses more when the
// playback starts (errOutput), a file or the caller's callbacks take them all.
#pragma once

#include "decoder_module.h"
#include "media_input.h"
#include "text_info.h"

namespace ffdec {

class FfmpegModule final : public dmkit::DecoderModule<MediaInput> {
protected:
    void FillTexts(DmTextInfo& text) override { FillTextInfo(text, input_.decoder()); }
    std::uint32_t BitRate() override { return input_.decoder().info().bitRate; }
};

}  // namespace ffdec

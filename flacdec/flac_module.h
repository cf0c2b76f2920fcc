// The FLAC module's instance: the shared decoder module over a FlacInput,
// with the stream's average bit rate in the format record and the Vorbis
// comments' text fields behind DmGetInfo2.
#pragma once

#include "decoder_module.h"
#include "flac_input.h"
#include "text_info.h"

namespace flacdec {

class FlacModule final : public dmkit::DecoderModule<FlacInput> {
protected:
    void FillTexts(DmTextInfo& text) override { FillTextInfo(text, input_.Comments()); }
    std::uint32_t BitRate() override { return input_.format().averageBitrate; }
};

}  // namespace flacdec

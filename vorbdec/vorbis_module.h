// The Ogg Vorbis module's instance: the shared decoder module over a
// VorbisInput, with the nominal bit rate in the format record and the
// comments' text fields behind DmGetInfo2.
#pragma once

#include "decoder_module.h"
#include "text_info.h"
#include "vorbis_input.h"

namespace vorbdec {

class VorbisModule final : public dmkit::DecoderModule<VorbisInput> {
protected:
    void FillTexts(DmTextInfo& text) override { FillTextInfo(text, input_.Comments()); }
    std::uint32_t BitRate() override { return input_.format().nominalBitrate; }
};

}  // namespace vorbdec

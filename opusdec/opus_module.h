// The Ogg Opus module's instance: the shared decoder module over an
// OpusInput, with the first link's average bit rate in the format record and
// the tags' text fields behind DmGetInfo2.
#pragma once

#include "decoder_module.h"
#include "opus_input.h"
#include "text_info.h"

namespace opusdec {

class OpusModule final : public dmkit::DecoderModule<OpusInput> {
protected:
    void FillTexts(DmTextInfo& text) override { FillTextInfo(text, input_.Tags()); }
    std::uint32_t BitRate() override { return input_.format().bitRate; }
};

}  // namespace opusdec

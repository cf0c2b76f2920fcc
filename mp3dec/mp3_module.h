// The MPEG audio module's instance: the shared decoder module over an
// Mp3Input, with the stream's bit rate in the format record and the ID3
// tags' text fields behind DmGetInfo2.
#pragma once

#include "decoder_module.h"
#include "mp3_input.h"

namespace mp3dec {

class Mp3Module final : public dmkit::DecoderModule<Mp3Input> {
protected:
    void FillTexts(DmTextInfo& text) override { input_.FillTexts(text); }
    std::uint32_t BitRate() override { return input_.BitRate(); }
};

}  // namespace mp3dec
